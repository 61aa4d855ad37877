@echo off
rem request-firmware.cmd IMAGE
rem
rem Reports the firmware loaded in this laptop's WWAN module and asks Kivmod
rem to load IMAGE (the name of a subfolder of the image store, or the full
rem path of a folder holding amss.mbn and apps.mbn, quoted when it holds
rem spaces) at the module's next reset. Prints two lines, "loaded: ..." and
rem "request: ...", and ends with Kivmod's exit status: 0 when the change
rem was initiated. With no image, or more than one (an unquoted path arrives
rem in pieces), it asks for none and ends with 160, as Kivmod does; with no
rem Kivmod.exe to run, with 9009, as cmd does for a missing program.
rem
rem Which Kivmod.exe runs: the one KIVMOD names (its full path), or else
rem Kivmod.exe in the folder above this script's (the MSI's layout:
rem Kivmod\examples\ beside Kivmod\Kivmod.exe), or else in bin beside this
rem script's folder (the zip archive's). One that KIVMOD names is the only
rem one tried: when it is missing the script says so, naming it, and ends
rem with 9009 rather than run another.
rem
rem What came of the run is read from Kivmod's --json document, never from
rem the status alone: the library's own statuses can be any number,
rem Kivmod's own ones included. The document escapes every quote and line
rem end in a name, so no folder name can forge a field. Each run keeps the
rem document in a folder of its own that it makes in TEMP, so that runs at
rem the same time never read each other's.
setlocal EnableExtensions DisableDelayedExpansion
for %%F in ("%~dp0..") do set "INSTALLED=%%~fF"
set "NAMED_BY="
if not defined KIVMOD goto findInstalled
set "NAMED_BY= (named by KIVMOD)"
goto haveKivmod
:findInstalled
set "KIVMOD=%INSTALLED%\Kivmod.exe"
if not exist "%KIVMOD%" if exist "%INSTALLED%\bin\Kivmod.exe" set "KIVMOD=%INSTALLED%\bin\Kivmod.exe"
if not exist "%KIVMOD%" set "KIVMOD=%INSTALLED%\Kivmod.exe nor %INSTALLED%\bin\Kivmod.exe"
:haveKivmod
if exist "%KIVMOD%" goto kivmodFound
set "SAY=loaded: unknown: there is no Kivmod.exe to ask"
call :say
set "SAY=request: none made: there is no Kivmod.exe at %KIVMOD%%NAMED_BY%"
call :say
exit /b 9009

:kivmodFound
rem Exactly one image, not empty. cmd splits the arguments at spaces, commas
rem and semicolons outside quotes, as Kivmod.exe would at spaces. The second
rem test runs only when "%~2" is empty, where %2 can hold nothing but quotes.
set "IMAGE=%~1"
set "ONE_IMAGE=yes"
if not defined IMAGE set "ONE_IMAGE="
if not "%~2"=="" set "ONE_IMAGE="
if not defined ONE_IMAGE goto makeFolder
if not [%2]==[] set "ONE_IMAGE="

rem A folder of this run's own for the document: made by mkdir, which fails
rem when the name is taken, so that no other run can have it. cmd processes
rem started together may draw the same %RANDOM% numbers (and a RANDOM set in
rem the environment gives the same every time): the count of tries in the
rem name moves each try on. Without a TEMP folder to make it in, Kivmod is
rem not run.
:makeFolder
set "WORK="
set "TRIES=0"
if not defined TEMP goto noTemp
if not exist "%TEMP%\" goto noTemp
:tryFolder
set /a TRIES+=1
set "WORK=%TEMP%\kivmod-%RANDOM%-%RANDOM%-%TRIES%"
mkdir "%WORK%" 2>nul
if not errorlevel 1 goto run
set "WORK="
if %TRIES% lss 50 goto tryFolder
set "SAY=loaded: unknown: Kivmod was not run"
call :say
set "SAY=request: none made: no folder could be made in %TEMP% (TEMP) for Kivmod's report"
call :say
exit /b 82
:noTemp
set "SAY=loaded: unknown: Kivmod was not run"
call :say
set "SAY=request: none made: TEMP names no folder for Kivmod's report: %TEMP%"
call :say
exit /b 82

:run
set "OUTPUT=%WORK%\document.json"
if not defined ONE_IMAGE goto runForReport
rem A quote right after backslashes ends the argument only when they are
rem doubled: C:\My Images\3\ is handed on as "C:\My Images\3\\".
set "QUOTED=%IMAGE%"
set "DOUBLED="
:doubleTrailingBackslashes
if not "%QUOTED:~-1%"=="\" goto quoted
set "QUOTED=%QUOTED:~0,-1%"
set "DOUBLED=%DOUBLED%\\"
if defined QUOTED goto doubleTrailingBackslashes
:quoted
"%KIVMOD%" --json "%QUOTED%%DOUBLED%" >"%OUTPUT%"
set "STATUS=%ERRORLEVEL%"
goto read
:runForReport
rem No request: Kivmod reports and lists, and the script says why it asked
rem for nothing.
"%KIVMOD%" --json >"%OUTPUT%"
set "STATUS=%ERRORLEVEL%"

:read
rem A field's name and what follows it can stand nowhere else in the
rem document: every quote inside a name is escaped (\"), so a quote
rem that follows a name's letters ends a string, and only a field's name
rem is followed by a colon. find looks for each (a quote written ""):
rem Windows' own find, never another program of that name earlier on PATH
rem (the Unix find that comes with Git or Cygwin takes each text for a file).
rem Fields the script does not know are passed over.
set "VERSION_READ="
set "VERSION_ALONE="
set "LIBRARY_STATUS="
set "NO_LIBRARY_FILE="
set "LOADED_STATUS="
set "FIRMWARE="
set "NO_STORE="
set "DOCUMENT_ENDED="
set "OUTCOME="
set "FIND=%SystemRoot%\System32\find.exe"
if not exist "%OUTPUT%" goto decide
"%FIND%" """version"": " <"%OUTPUT%" >nul
if not errorlevel 1 set "VERSION_READ=yes"
rem Kivmod --json --version: the version alone, on one line, after the
rem document's format.
"%FIND%" "{""format"": 1, ""version"": " <"%OUTPUT%" >nul
if not errorlevel 1 set "VERSION_ALONE=yes"
"%FIND%" """outcome"": ""initiated""" <"%OUTPUT%" >nul
if not errorlevel 1 set "OUTCOME=initiated"
"%FIND%" """outcome"": ""refused""" <"%OUTPUT%" >nul
if not errorlevel 1 set "OUTCOME=refused"
"%FIND%" """outcome"": ""not-made""" <"%OUTPUT%" >nul
if not errorlevel 1 set "OUTCOME=not-made"
"%FIND%" """outcome"": ""no-library""" <"%OUTPUT%" >nul
if not errorlevel 1 set "OUTCOME=no-library"
"%FIND%" """store"": null" <"%OUTPUT%" >nul
if not errorlevel 1 set "NO_STORE=yes"
rem The two lines of numbers: "library": {"status": N, "path": ...} and
rem "loaded": {"status": N, "firmware": {"id": N, "technology": N,
rem "carrier": N, "region": N, "gps": N} or null}.
"%FIND%" """library"": {" <"%OUTPUT%" >"%WORK%\library.txt"
for /f "usebackq tokens=3 delims={}:, " %%A in ("%WORK%\library.txt") do set "LIBRARY_STATUS=%%A"
"%FIND%" """path"": null" <"%WORK%\library.txt" >nul
if not errorlevel 1 set "NO_LIBRARY_FILE=yes"
"%FIND%" """loaded"": {" <"%OUTPUT%" >"%WORK%\loaded.txt"
for /f "usebackq tokens=3,5-14 delims={}:, " %%A in ("%WORK%\loaded.txt") do (
  set "LOADED_STATUS=%%A"
  if "%%~B"=="id" set "FIRMWARE=ID=%%C Tech=%%E Carr=%%G Rgn=%%I GPS=%%K"
)
rem The document's last field, the exit status, starts its line.
"%FIND%" """status"": " <"%OUTPUT%" >"%WORK%\status.txt"
for /f "usebackq tokens=1 delims=: " %%A in ("%WORK%\status.txt") do (
  if "%%~A"=="status" set "DOCUMENT_ENDED=yes"
)

:decide
if defined WORK rd /s /q "%WORK%" 2>nul
rem The loaded firmware. The first binding's status is the connection's
rem when a library was loaded (the module is not answering), and says
rem nothing of the library when none was.
set "LOADED=unknown: Kivmod ended before reporting it"
if not defined VERSION_READ if "%STATUS%"=="0" set "LOADED=unknown: Kivmod's report could not be read"
if defined VERSION_ALONE set "LOADED=unknown: Kivmod gave its version alone"
if defined LOADED_STATUS set "LOADED=unknown: the module's firmware query failed with status %LOADED_STATUS%"
if defined LIBRARY_STATUS if not "%LIBRARY_STATUS%"=="0" set "LOADED=unknown: the module is not answering"
if defined NO_LIBRARY_FILE set "LOADED=unknown: no usable QCWWAN.dll"
if defined FIRMWARE set "LOADED=%FIRMWARE%"
echo loaded: %LOADED%

rem The outcome decides, whatever the status: the library may answer with
rem any number, 29 included. After an outcome, a document cut short is a
rem run that ended inside the library afterwards, as in unloading it. cmd
rem sees the status as a signed 32-bit number: a crash of the library
rem (exception 0xC0000005) shows as -1073741819.
set "AFTER="
if not defined DOCUMENT_ENDED if not "%STATUS%"=="0" set "AFTER=; the run then ended abnormally with status %STATUS%"
set "REFUSED=refused by QCWWAN.dll with status %STATUS%"
if defined AFTER set "REFUSED=refused by QCWWAN.dll"
if "%OUTCOME%"=="initiated" if "%STATUS%"=="29" set "AFTER=; Kivmod could not write its whole output (status 29)"
if "%OUTCOME%"=="initiated" goto initiated
if "%OUTCOME%"=="refused" goto refused
if "%OUTCOME%"=="no-library" goto noLibrary
if "%OUTCOME%"=="not-made" goto notMade
if "%STATUS%"=="29" goto outputFailed
rem No outcome: no request was asked for, or the document was cut short by
rem a run that ended inside the library.
if not defined DOCUMENT_ENDED if not "%STATUS%"=="0" goto ended
if defined VERSION_ALONE goto versionAlone
if not defined DOCUMENT_ENDED goto notRead
if defined NO_STORE goto noLibrary
echo request: none made: give exactly one image, quoted if it holds spaces
exit /b 160

:initiated
echo request: initiated; the image loads at the module's next reset%AFTER%
exit /b %STATUS%

:refused
echo request: %REFUSED%%AFTER%
exit /b %STATUS%

:noLibrary
echo request: none made: Kivmod found no usable QCWWAN.dll%AFTER%
exit /b %STATUS%

:notMade
if "%STATUS%"=="206" echo request: none made: the path is too long%AFTER%
if not "%STATUS%"=="206" echo request: none made: Kivmod asked nothing of QCWWAN.dll; its standard error says why%AFTER%
exit /b %STATUS%

rem Standard output could not be written in full: the request may have been
rem made all the same.
:outputFailed
echo request: unknown: Kivmod could not write its whole output (status 29); the request may have gone through
exit /b 29

rem A crash of QCWWAN.dll (an exception code: negative here, or positive
rem such as 1073741845 for an abort) or the library ending the run (1067):
rem whether a request was made is not known; Kivmod's standard error says
rem where it happened.
:ended
echo request: unknown: the run ended abnormally with status %STATUS%
exit /b %STATUS%

rem The image was a spelling of --version: Kivmod gave its version alone.
:versionAlone
echo request: none made: %IMAGE% asks Kivmod for its version, and names no image
exit /b 160

rem Kivmod ended with 0, yet its document did not arrive in full: what came
rem of the run is not known, and never told as 0.
:notRead
echo request: unknown: Kivmod ended with status 0, but its report could not be read in full; the request may have gone through
exit /b 30

rem Prints SAY as it is, whatever characters a path in it holds.
:say
setlocal EnableDelayedExpansion
echo !SAY!
endlocal
exit /b
