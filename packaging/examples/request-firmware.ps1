# request-firmware.ps1 [-Image] IMAGE [-Kivmod KIVMOD.EXE]
#
# Reports the firmware loaded in this laptop's WWAN module and asks Kivmod to
# load IMAGE (the name of a subfolder of the image store, or the full path of
# a folder holding amss.mbn and apps.mbn, quoted when it holds spaces) at the
# module's next reset. Writes two lines, "loaded: ..." and "request: ...",
# and ends with Kivmod's exit status: 0 when the change was initiated. With
# no image, or more than one (an unquoted path arrives in pieces), it asks
# for none and ends with 160, as Kivmod does; with no Kivmod.exe to run,
# with 9009, as cmd does for a missing program.
#
# Kivmod.exe is taken from the folder above this script's (the MSI's layout:
# Kivmod\examples\ beside Kivmod\Kivmod.exe) or from bin beside this script's
# folder (the zip archive's), whichever holds it; -Kivmod, or else the
# environment variable KIVMOD, gives another.
#
# What came of the run is read from Kivmod's --json document, never from the
# status alone: the library's own statuses can be any number, Kivmod's own
# ones included. Runs in Windows PowerShell 5.1 and PowerShell 7.
[CmdletBinding(PositionalBinding = $false)]
param(
    [Parameter(Position = 0)] [string] $Image = '',
    [string] $Kivmod = '',
    # The pieces of an unquoted path after its first, or further images.
    [Parameter(ValueFromRemainingArguments = $true)] [string[]] $MoreImages = @()
)

if ($Kivmod -ne '') {
    $candidates = @($Kivmod)
} elseif ("$env:KIVMOD" -ne '') {
    $candidates = @($env:KIVMOD)
} else {
    $installed = Split-Path -Parent $PSScriptRoot
    $candidates = @((Join-Path $installed 'Kivmod.exe'),
        (Join-Path (Join-Path $installed 'bin') 'Kivmod.exe'))
}
$program = @($candidates | Where-Object { Test-Path -LiteralPath $_ -PathType Leaf }) |
    Select-Object -First 1
if ($null -eq $program) {
    Write-Output 'loaded: unknown: there is no Kivmod.exe to ask'
    Write-Output "request: none made: there is no Kivmod.exe at $($candidates -join ' nor ')"
    exit 9009
}

# Exactly one image, not empty; otherwise Kivmod runs for the report alone.
# Windows PowerShell would drop an empty argument rather than pass it.
$arguments = @('--json')
$oneImage = $Image -ne '' -and $MoreImages.Count -eq 0
if ($oneImage) {
    $argument = $Image
    # Windows PowerShell (and PowerShell 7 set to Legacy) quotes an argument
    # holding spaces without doubling its trailing backslashes, so that
    # "C:\My Images\3\" would end in a quote: doubled here, they stay.
    $legacy = $PSVersionTable.PSVersion.Major -lt 7 -or
        "$(Get-Variable PSNativeCommandArgumentPassing -ValueOnly -ErrorAction SilentlyContinue)" -in @('', 'Legacy')
    if ($legacy -and $argument -match '\s' -and $argument -match '(\\+)$') {
        $argument += $Matches[1]
    }
    $arguments += $argument
}

# Kivmod writes the document in UTF-8, whatever the console's code page.
$consoleEncoding = [Console]::OutputEncoding
$status = $null
try {
    [Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false
    $global:LASTEXITCODE = $null
    $document = @(& $program @arguments)
    $status = $LASTEXITCODE
} catch {
    $failure = $_.Exception.Message
} finally {
    [Console]::OutputEncoding = $consoleEncoding
}
if ($null -eq $status) {
    # Why, for a person: the system's words may run over several lines.
    [Console]::Error.WriteLine("request-firmware.ps1: $failure")
    Write-Output 'loaded: unknown: Kivmod.exe could not be started'
    Write-Output "request: none made: $program could not be started"
    exit 9009
}

# Each field of the document is a line of its own, starting with two spaces
# and its name (an image's line starts with four): read one by one, those
# that arrived are read even from a document that a crash cut short. A name
# can hold no line end, which JSON escapes.
$field = @{}
foreach ($line in $document) {
    if ($line -match '^  "(library|loaded|request|status)": ') {
        $name = $Matches[1]
        try {
            $field[$name] = (ConvertFrom-Json -InputObject ('{' + $line.TrimEnd(',') + '}')).$name
        } catch {
            # A line cut short: as if it had not arrived.
        }
    }
}
$noStore = $document -contains '  "store": null,'

$loaded = 'unknown: Kivmod ended before reporting it'
if ($null -ne $field['loaded']) {
    $library = $field['library']
    $firmware = $field['loaded'].firmware
    if ($null -ne $firmware) {
        $loaded = "ID=$($firmware.id) Tech=$($firmware.technology) Carr=$($firmware.carrier) " +
            "Rgn=$($firmware.region) GPS=$($firmware.gps)"
    } elseif ($null -ne $library -and $null -eq $library.path) {
        $loaded = 'unknown: no usable QCWWAN.dll'
    } elseif ($null -ne $library -and $library.status -ne 0) {
        $loaded = 'unknown: the module is not answering'
    } else {
        $loaded = "unknown: the module's firmware query failed with status $($field['loaded'].status)"
    }
}
Write-Output "loaded: $loaded"

# $LASTEXITCODE is a signed 32-bit number: a crash of the library
# (0xC0000005) shows as -1073741819.
$outcome = ''
if ($null -ne $field['request']) { $outcome = [string] $field['request'].outcome }
if ($status -eq 29) {
    Write-Output 'request: unknown: Kivmod could not write its whole output (status 29); the request may have gone through'
} elseif ($outcome -eq 'initiated') {
    Write-Output "request: initiated; the image loads at the module's next reset"
} elseif ($outcome -eq 'refused') {
    Write-Output "request: refused by QCWWAN.dll with status $status"
} elseif ($outcome -eq 'no-library') {
    Write-Output 'request: none made: Kivmod found no usable QCWWAN.dll'
} elseif ($outcome -eq 'not-made' -and $status -eq 206) {
    Write-Output 'request: none made: the path is too long'
} elseif ($outcome -eq 'not-made') {
    Write-Output "request: none made: Kivmod asked nothing of QCWWAN.dll; its standard error says why"
} elseif (-not $field.ContainsKey('status') -and $status -ne 0) {
    # No outcome, and the document cut short: a crash of QCWWAN.dll (an
    # exception code, negative, or positive such as 1073741845 for an abort)
    # or the library ending the run (1067). Whether a request was made is not
    # known; Kivmod's standard error says where it happened.
    Write-Output "request: unknown: the run ended abnormally with status $status"
} elseif ($noStore) {
    Write-Output 'request: none made: Kivmod found no usable QCWWAN.dll'
} else {
    Write-Output 'request: none made: give exactly one image, quoted if it holds spaces'
    $status = 160
}
exit $status
