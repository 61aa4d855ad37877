# request-firmware.ps1 -Image IMAGE
#
# Reports the firmware loaded in this laptop's WWAN module and asks Kivmod to
# load IMAGE (the name of a subfolder of the image store, or the full path of
# a folder holding amss.mbn and apps.mbn) at the module's next reset. Writes
# two lines, "loaded: ..." and "request: ...", and ends with Kivmod's exit
# status: 0 when the change was initiated.
#
# Kivmod.exe is taken from the bin folder beside this script's folder, as the
# zip archive lays them out; -Kivmod gives another.
param(
    [string] $Image = '',
    [string] $Kivmod = (Join-Path $PSScriptRoot '..\bin\Kivmod.exe')
)

# Kivmod's lines end in CR CR LF; PowerShell splits them at the LF and may
# leave a CR behind, so each line is trimmed at its end only.
# Windows PowerShell drops an empty argument instead of passing it, so
# without an image Kivmod runs without one (the report alone) and the script
# ends as Kivmod ends a run given an empty one: 160, no request made.
$arguments = @($Image | Where-Object { $_ -ne '' })
$lines = @(& $Kivmod @arguments | ForEach-Object { $_.TrimEnd("`r") })
# $LASTEXITCODE is a signed 32-bit number: a crash of the library (0xC0000005)
# shows as -1073741819.
$status = $LASTEXITCODE
if ($arguments.Count -eq 0 -and $status -ne 999) { $status = 160 }

# The loaded firmware is the one line that starts with four spaces and
# "ID="; it is missing when the module did not answer, and all zeros when the
# module answered without telling.
$loaded = 'unknown: the module is not answering'
foreach ($line in $lines) {
    if ($line.StartsWith('    ID=')) { $loaded = $line.Substring(4) }
    if ($line.StartsWith('Sorry, QCWWAN.')) { $loaded = 'unknown: no QCWWAN.dll' }
}
if ($loaded -eq 'ID=0 Tech=0 Carr=0 Rgn=0 GPS=0') { $loaded = 'unknown: the module did not tell' }
Write-Output "loaded: $loaded"

switch ($status) {
    0 { Write-Output "request: image $Image will be loaded at the module's next reset" }
    160 { Write-Output 'request: none made: give exactly one image' }
    206 { Write-Output "request: none made: the path of image $Image is too long" }
    999 { Write-Output 'request: none made: Kivmod found no usable QCWWAN.dll' }
    # A crash of QCWWAN.dll (an exception code, negative here) or the library
    # ending the run (1067): whether a request was made is not known; Kivmod's
    # standard error says where it happened.
    { $_ -lt 0 -or $_ -eq 1067 } { Write-Output "request: unknown: the run ended abnormally with status $status" }
    default { Write-Output "request: image $Image was refused with status $status" }
}
exit $status
