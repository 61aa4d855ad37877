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
rem Kivmod.exe is taken from the folder above this script's (the MSI's
rem layout: Kivmod\examples\ beside Kivmod\Kivmod.exe) or from bin beside
rem this script's folder (the zip archive's), whichever holds it; set KIVMOD
rem to its full path to use another.
rem
rem What came of the run is read from Kivmod's --json document, never from
rem the status alone: the library's own statuses can be any number,
rem Kivmod's own ones included. The document escapes every quote and line
rem end in a name, so no folder name can forge a field.
setlocal EnableExtensions DisableDelayedExpansion
for %%F in ("%~dp0..") do set "INSTALLED=%%~fF"
if defined KIVMOD goto haveKivmod
set "KIVMOD=%INSTALLED%\Kivmod.exe"
if not exist "%KIVMOD%" if exist "%INSTALLED%\bin\Kivmod.exe" set "KIVMOD=%INSTALLED%\bin\Kivmod.exe"
if not exist "%KIVMOD%" set "KIVMOD=%INSTALLED%\Kivmod.exe nor %INSTALLED%\bin\Kivmod.exe"
:haveKivmod
if exist "%KIVMOD%" goto kivmodFound
set "SAY=loaded: unknown: there is no Kivmod.exe to ask"
call :say
set "SAY=request: none made: there is no Kivmod.exe at %KIVMOD%"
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
if not defined ONE_IMAGE goto run
if not [%2]==[] set "ONE_IMAGE="

:run
set "OUTPUT=%TEMP%\kivmod-%RANDOM%-%RANDOM%.json"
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
set "LIBRARY_STATUS="
set "NO_LIBRARY_FILE="
set "LOADED_STATUS="
set "FIRMWARE="
set "NO_STORE="
set "DOCUMENT_ENDED="
set "OUTCOME="
set "FIND=%SystemRoot%\System32\find.exe"
if not exist "%OUTPUT%" goto decide
"%FIND%" """outcome"": ""initiated""}" <"%OUTPUT%" >nul
if not errorlevel 1 set "OUTCOME=initiated"
"%FIND%" """outcome"": ""refused""}" <"%OUTPUT%" >nul
if not errorlevel 1 set "OUTCOME=refused"
"%FIND%" """outcome"": ""not-made""}" <"%OUTPUT%" >nul
if not errorlevel 1 set "OUTCOME=not-made"
"%FIND%" """outcome"": ""no-library""}" <"%OUTPUT%" >nul
if not errorlevel 1 set "OUTCOME=no-library"
"%FIND%" """store"": null," <"%OUTPUT%" >nul
if not errorlevel 1 set "NO_STORE=yes"
"%FIND%" """path"": null}," <"%OUTPUT%" >nul
if not errorlevel 1 set "NO_LIBRARY_FILE=yes"
rem The two lines of numbers: "library": {"status": N, ...} and "loaded":
rem {"status": N, "firmware": {"id": N, "technology": N, "carrier": N,
rem "region": N, "gps": N} or null}.
"%FIND%" """library"": {" <"%OUTPUT%" >"%OUTPUT%.library"
for /f "usebackq tokens=3 delims={}:, " %%A in ("%OUTPUT%.library") do set "LIBRARY_STATUS=%%A"
"%FIND%" """loaded"": {" <"%OUTPUT%" >"%OUTPUT%.loaded"
for /f "usebackq tokens=3,5-14 delims={}:, " %%A in ("%OUTPUT%.loaded") do (
  set "LOADED_STATUS=%%A"
  if "%%~B"=="id" set "FIRMWARE=ID=%%C Tech=%%E Carr=%%G Rgn=%%I GPS=%%K"
)
rem The document's last field, the exit status, starts its line.
"%FIND%" """status"": " <"%OUTPUT%" >"%OUTPUT%.status"
for /f "usebackq tokens=1 delims=: " %%A in ("%OUTPUT%.status") do (
  if "%%~A"=="status" set "DOCUMENT_ENDED=yes"
)
del "%OUTPUT%" "%OUTPUT%.library" "%OUTPUT%.loaded" "%OUTPUT%.status"

:decide
rem The loaded firmware. The first binding's status is the connection's
rem when a library was loaded (the module is not answering), and says
rem nothing of the library when none was.
set "LOADED=unknown: Kivmod ended before reporting it"
if defined LOADED_STATUS set "LOADED=unknown: the module's firmware query failed with status %LOADED_STATUS%"
if defined LIBRARY_STATUS if not "%LIBRARY_STATUS%"=="0" set "LOADED=unknown: the module is not answering"
if defined NO_LIBRARY_FILE set "LOADED=unknown: no usable QCWWAN.dll"
if defined FIRMWARE set "LOADED=%FIRMWARE%"
echo loaded: %LOADED%

rem cmd sees the status as a signed 32-bit number: a crash of the library
rem (exception 0xC0000005) shows as -1073741819.
if "%STATUS%"=="29" goto outputFailed
if "%OUTCOME%"=="initiated" goto initiated
if "%OUTCOME%"=="refused" goto refused
if "%OUTCOME%"=="no-library" goto noLibrary
if "%OUTCOME%"=="not-made" goto notMade
rem No outcome: no request was asked for, or the document was cut short by
rem a run that ended inside the library.
if not defined DOCUMENT_ENDED if not "%STATUS%"=="0" goto ended
if defined NO_STORE goto noLibrary
echo request: none made: give exactly one image, quoted if it holds spaces
exit /b 160

:initiated
echo request: initiated; the image loads at the module's next reset
exit /b %STATUS%

:refused
echo request: refused by QCWWAN.dll with status %STATUS%
exit /b %STATUS%

:noLibrary
echo request: none made: Kivmod found no usable QCWWAN.dll
exit /b %STATUS%

:notMade
if "%STATUS%"=="206" echo request: none made: the path is too long
if not "%STATUS%"=="206" echo request: none made: Kivmod asked nothing of QCWWAN.dll; its standard error says why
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

rem Prints SAY as it is, whatever characters a path in it holds.
:say
setlocal EnableDelayedExpansion
echo !SAY!
endlocal
exit /b
