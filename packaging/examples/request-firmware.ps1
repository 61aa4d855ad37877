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
# Which Kivmod.exe runs: the one -Kivmod names, or else the one the
# environment variable KIVMOD names, or else Kivmod.exe in the folder above
# this script's (the MSI's layout: Kivmod\examples\ beside Kivmod\Kivmod.exe),
# or else in bin beside this script's folder (the zip archive's). One that
# -Kivmod or KIVMOD names is the only one tried: when it is missing the script
# says so, naming it, and ends with 9009 rather than run another.
#
# What came of the run is read from Kivmod's --json document, never from the
# status alone: the library's own statuses can be any number, Kivmod's own
# ones included. Runs in Windows PowerShell 5.1 and PowerShell 7, also
# called by a strict caller ($ErrorActionPreference = 'Stop',
# $PSNativeCommandUseErrorActionPreference = $true, Set-StrictMode).
[CmdletBinding(PositionalBinding = $false)]
param(
    [Parameter(Position = 0)] [string] $Image = '',
    [string] $Kivmod = '',
    # The pieces of an unquoted path after its first, or further images.
    [Parameter(ValueFromRemainingArguments = $true)] [string[]] $MoreImages = @()
)


# The script decides every outcome itself and ends with a status of its own
# choosing. A caller's preferences reach into its scope: a strict caller's
# would turn Kivmod's non-zero status, an answer like any other, into an
# exception that loses the document, stop the script at a line Kivmod
# writes to standard error where PowerShell takes one for an error (Windows
# PowerShell 5.1, a remote session), and fail on a field the document lacks.
# Set here, they hold for this script alone: the caller's stay as they were.
$ErrorActionPreference = 'Continue'
$PSNativeCommandUseErrorActionPreference = $false
Set-StrictMode -Off

if ($Kivmod -ne '') {
    $candidates = @($Kivmod)
    $namedBy = ' (given as -Kivmod)'
} elseif ("$env:KIVMOD" -ne '') {
    $candidates = @($env:KIVMOD)
    $namedBy = ' (named by KIVMOD)'
} else {
    $installed = Split-Path -Parent $PSScriptRoot
    $candidates = @((Join-Path $installed 'Kivmod.exe'),
        (Join-Path (Join-Path $installed 'bin') 'Kivmod.exe'))
    $namedBy = ''
}
$program = @($candidates | Where-Object { Test-Path -LiteralPath $_ -PathType Leaf }) |
    Select-Object -First 1
if ($null -eq $program) {
    Write-Output 'loaded: unknown: there is no Kivmod.exe to ask'
    Write-Output "request: none made: there is no Kivmod.exe at $($candidates -join ' nor ')$namedBy"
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
$document = @()
$status = $null
$failure = $null
try {
    [Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false
    $global:LASTEXITCODE = $null
    $document = @(& $program @arguments)
    $status = $LASTEXITCODE
} catch {
    # A program that could not be started leaves $LASTEXITCODE unset. One
    # that ran and ended with any status set it: that is no failure to start,
    # though its document was lost with the exception.
    $status = $global:LASTEXITCODE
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
if ($null -ne $failure) {
    [Console]::Error.WriteLine("request-firmware.ps1: $failure")
    $document = @()
}

# Each field of the document is a line of its own, starting with two spaces
# and its name (an image's line starts with four): read one by one, those
# that arrived are read even from a document that a crash cut short. A name
# can hold no line end, which JSON escapes. Fields the script does not know
# are passed over, and no name is read, only numbers and the outcome:
# ConvertFrom-Json in PowerShell 7 makes a date of a string that looks like
# a date and time, a folder called 2024-05-01T10:00:00 included.
$field = @{}
$versionAlone = $false
foreach ($line in $document) {
    if ($line -match '^  "(version|library|loaded|request|status)": ') {
        $name = $Matches[1]
        try {
            $field[$name] = (ConvertFrom-Json -InputObject ('{' + $line.TrimEnd(',') + '}')).$name
        } catch {
            # A line cut short: as if it had not arrived.
        }
    } elseif ($line -match '^\{"format": \d+, "version": ') {
        # Kivmod --json --version: the version alone, on one line, after
        # the document's format.
        $versionAlone = $true
    }
}
$noStore = @($document | Where-Object { $_ -match '^  "store": null,?$' }).Count -gt 0
$ended = $field.ContainsKey('status')

$loaded = 'unknown: Kivmod ended before reporting it'
if ($versionAlone) {
    $loaded = 'unknown: Kivmod gave its version alone'
} elseif ($null -ne $field['loaded']) {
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
} elseif ($null -eq $field['version'] -and $status -eq 0) {
    $loaded = "unknown: Kivmod's report could not be read"
}
Write-Output "loaded: $loaded"

# The outcome decides, whatever the status: the library may answer with any
# number, 29 included. After an outcome, a document cut short is a run that
# ended inside the library afterwards, as in unloading it: the status is
# then that end's, not the library's answer. $LASTEXITCODE is a signed
# 32-bit number: a crash of the library (0xC0000005) shows as -1073741819.
$outcome = ''
if ($null -ne $field['request']) { $outcome = [string] $field['request'].outcome }
$after = ''
$refused = "refused by QCWWAN.dll with status $status"
if (-not $ended -and $status -ne 0) {
    $after = "; the run then ended abnormally with status $status"
    $refused = 'refused by QCWWAN.dll'
}
if ($status -eq 29 -and $outcome -eq 'initiated') {
    $after = '; Kivmod could not write its whole output (status 29)'
}
if ($outcome -eq 'initiated') {
    Write-Output "request: initiated; the image loads at the module's next reset$after"
} elseif ($outcome -eq 'refused') {
    Write-Output "request: $refused$after"
} elseif ($outcome -eq 'no-library') {
    Write-Output "request: none made: Kivmod found no usable QCWWAN.dll$after"
} elseif ($outcome -eq 'not-made' -and $status -eq 206) {
    Write-Output "request: none made: the path is too long$after"
} elseif ($outcome -eq 'not-made') {
    Write-Output "request: none made: Kivmod asked nothing of QCWWAN.dll; its standard error says why$after"
} elseif ($status -eq 29) {
    Write-Output 'request: unknown: Kivmod could not write its whole output (status 29); the request may have gone through'
} elseif (-not $ended -and $status -ne 0) {
    # No outcome, and the document cut short: a crash of QCWWAN.dll (an
    # exception code, negative, or positive such as 1073741845 for an abort)
    # or the library ending the run (1067). Whether a request was made is not
    # known; Kivmod's standard error says where it happened.
    Write-Output "request: unknown: the run ended abnormally with status $status"
} elseif ($versionAlone) {
    Write-Output "request: none made: $Image asks Kivmod for its version, and names no image"
    $status = 160
} elseif (-not $ended) {
    # Kivmod ended with 0, yet its document did not arrive in full: the
    # script cannot tell what came of the run, and never says 0 for it.
    Write-Output "request: unknown: Kivmod ended with status 0, but its report could not be read in full; the request may have gone through"
    $status = 30
} elseif ($noStore) {
    Write-Output 'request: none made: Kivmod found no usable QCWWAN.dll'
} else {
    Write-Output 'request: none made: give exactly one image, quoted if it holds spaces'
    $status = 160
}
exit $status
