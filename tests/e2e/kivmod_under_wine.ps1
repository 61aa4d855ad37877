# Kivmod.exe under Wine, for request-firmware.ps1's -Kivmod in the end-to-end
# cases: what it writes, and its whole 32-bit exit status as $LASTEXITCODE,
# as on Windows. A Linux process ends with 8 bits of a status, so Kivmod.exe
# runs from a batch file under Wine's cmd, whose ERRORLEVEL holds all 32.
# Run in the case's folder, with the Wine loader in KIVMOD_TEST_WINE.
$line = '@bin\Kivmod.exe'
foreach ($argument in $args) {
    # Quoted as the C runtime reads it back (backslashes before the closing
    # quote doubled), and a batch file's percent signs doubled.
    $line += ' "' + ($argument -replace '(\\+)$', '$1$1' -replace '%', '%%') + '"'
}
$batch = "$line`r`n@>kivmod-status.txt echo %ERRORLEVEL%`r`n"
[IO.File]::WriteAllText((Join-Path $PWD 'kivmod-under-wine.bat'), $batch)
& $env:KIVMOD_TEST_WINE cmd /c kivmod-under-wine.bat
exit [int] (Get-Content -LiteralPath kivmod-status.txt).Trim()
