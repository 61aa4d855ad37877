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
rem Kivmod's own ones included. The document puts each of its fields on a
rem line of its own, and escapes every quote and line end in a name, so no
rem folder name can forge a field.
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
set "LIBRARY_STATUS="
set "NO_LIBRARY_FILE="
set "LOADED_STATUS="
set "FIRMWARE="
set "NO_STORE="
set "OUTCOME="
set "DOCUMENT_ENDED="
if exist "%OUTPUT%" (
  for /f "usebackq delims=" %%L in ("%OUTPUT%") do (
    set "LINE=%%L"
    call :readLine
  )
  del "%OUTPUT%"
)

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
rem No outcome: no request was asked for, or the document was cut short
rem by a run that ended inside the library.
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

rem One line of the document, in LINE. Its quotes are taken out to compare
rem it: each field's line starts with two spaces and its name, and the
rem request's ends with its outcome, which nothing before it can change.
:readLine
setlocal EnableDelayedExpansion
set "LINE=!LINE:"=!"
set "FOUND="
if "!LINE:~0,11!"=="  library: " (
  for /f "tokens=3 delims=:{}, " %%S in ("!LINE!") do set "FOUND=LIBRARY_STATUS=%%S"
  if "!LINE:~-13!"==" path: null}," set "FOUND=!FOUND!&NO_LIBRARY_FILE=yes"
)
if "!LINE:~0,10!"=="  loaded: " (
  for /f "tokens=3,5-14 delims=:{}, " %%A in ("!LINE!") do (
    set "FOUND=LOADED_STATUS=%%A"
    if "%%B"=="id" set "FOUND=!FOUND!&FIRMWARE=ID=%%C Tech=%%E Carr=%%G Rgn=%%I GPS=%%K"
  )
)
if "!LINE!"=="  store: null," set "FOUND=NO_STORE=yes"
if "!LINE:~0,11!"=="  request: " (
  if "!LINE:~-20!"=="outcome: initiated}," set "FOUND=OUTCOME=initiated"
  if "!LINE:~-18!"=="outcome: refused}," set "FOUND=OUTCOME=refused"
  if "!LINE:~-19!"=="outcome: not-made}," set "FOUND=OUTCOME=not-made"
  if "!LINE:~-21!"=="outcome: no-library}," set "FOUND=OUTCOME=no-library"
)
if "!LINE:~0,10!"=="  status: " set "FOUND=DOCUMENT_ENDED=yes"
endlocal & set "FOUND=%FOUND%"
if not defined FOUND exit /b
for /f "tokens=1-2 delims=&" %%A in ("%FOUND%") do (
  set "%%A"
  if not "%%B"=="" set "%%B"
)
exit /b

rem Prints SAY as it is, whatever characters a path in it holds.
:say
setlocal EnableDelayedExpansion
echo !SAY!
endlocal
exit /b
