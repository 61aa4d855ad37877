@echo off
rem request-firmware.cmd IMAGE
rem
rem Reports the firmware loaded in this laptop's WWAN module and asks Kivmod
rem to load IMAGE (the name of a subfolder of the image store, or the full
rem path of a folder holding amss.mbn and apps.mbn) at the module's next
rem reset. Prints two lines, "loaded: ..." and "request: ...", and ends with
rem Kivmod's exit status: 0 when the change was initiated.
rem
rem Kivmod.exe is taken from the bin folder beside this script's folder, as
rem the zip archive lays them out; set KIVMOD to its full path to use another.
setlocal EnableExtensions
if not defined KIVMOD set "KIVMOD=%~dp0..\bin\Kivmod.exe"
set "OUTPUT=%TEMP%\kivmod-%RANDOM%-%RANDOM%.txt"

rem Quoted, so that a folder path with spaces stays one argument and a
rem missing IMAGE arrives as an empty one, which Kivmod refuses with 160.
"%KIVMOD%" "%~1" >"%OUTPUT%"
set "STATUS=%ERRORLEVEL%"

rem The loaded firmware is the one line that starts with four spaces and
rem "ID=". It is missing when the module did not answer, and all zeros when
rem the module answered without telling.
set "LOADED=unknown: the module is not answering"
if "%STATUS%"=="999" set "LOADED=unknown: no usable QCWWAN.dll"
if exist "%OUTPUT%" (
  for /f "usebackq tokens=1* delims==" %%A in ("%OUTPUT%") do (
    if "%%A"=="    ID" set "LOADED=ID=%%B"
  )
  del "%OUTPUT%"
)
if "%LOADED:~0,30%"=="ID=0 Tech=0 Carr=0 Rgn=0 GPS=0" set "LOADED=unknown: the module did not tell"
echo loaded: %LOADED%

rem cmd sees the status as a signed 32-bit number: a crash of the library
rem (exception 0xC0000005) shows as -1073741819.
if "%STATUS%"=="0" goto initiated
if "%STATUS%"=="160" goto noRequest
if "%STATUS%"=="206" goto tooLong
if "%STATUS%"=="999" goto noLibrary
if "%STATUS%"=="1067" goto ended
if %STATUS% LSS 0 goto ended
echo request: refused with status %STATUS%
exit /b %STATUS%

rem A crash of QCWWAN.dll (an exception code, negative here) or the library
rem ending the run (1067): whether a request was made is not known; Kivmod's
rem standard error says where it happened.
:ended
echo request: unknown: the run ended abnormally with status %STATUS%
exit /b %STATUS%

:initiated
echo request: initiated; the image loads at the module's next reset
exit /b 0

:noRequest
echo request: none made: give exactly one image, quoted if it holds spaces
exit /b 160

:tooLong
echo request: none made: the path is too long
exit /b 206

:noLibrary
echo request: none made: Kivmod found no usable QCWWAN.dll
exit /b 999
