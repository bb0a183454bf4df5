; The Windows setup program of Velora-72: setup-Velora-72.exe, the name the
; updater downloads. Per user, without administrator rights, into
; %LOCALAPPDATA%\Programs\Velora-72: the databases live beside the program,
; so its folder must be the user's to write.
;
;   makensis -DVERSION=2.3 -DSOURCE=build/windows/Velora-72 -DOUTFILE=build/windows/setup-Velora-72.exe installer.nsi
;
; SOURCE is the finished program folder (programs, DLLs, plugins, fonts,
; skins, fresh databases). An installation over an older one replaces the
; programs and libraries and keeps the clinic's data: databases, ini, logo
; and skins. /S installs and uninstalls without a question.

; A 64-bit setup for a 64-bit program: it runs where the program runs
; (Windows 10 and 11 x64, and 64-bit Wine without its 32-bit half).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!ifndef VERSION
  !error "VERSION is not given (-DVERSION=...)"
!endif
!ifndef SOURCE
  !error "SOURCE is not given (-DSOURCE=the program folder)"
!endif
!ifndef OUTFILE
  !define OUTFILE "setup-Velora-72.exe"
!endif

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

Name "Velora-72"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Velora-72"
InstallDirRegKey HKCU "Software\Velora-72" "InstallDir"
BrandingText "Velora-72 ${VERSION}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velora-72"
; The shortcuts' Persian name.
!define SHORTCUT_NAME "ولورا ۷۲"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\Velora-72.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Farsi"
!insertmacro MUI_LANGUAGE "English"

LangString Running ${LANG_FARSI} "ولورا ۷۲ هنوز باز است. آن را ببنديد و «Retry» را بزنيد؛ با «Cancel» نصب متوقف مي شود."
LangString Running ${LANG_ENGLISH} "Velora-72 is still running. Close it and choose Retry; Cancel stops the setup."
LangString StillRunning ${LANG_FARSI} "ولورا ۷۲ بسته نشد؛ چيزي عوض نشد."
LangString StillRunning ${LANG_ENGLISH} "Velora-72 did not end; nothing was changed."
LangString RemoveData ${LANG_FARSI} "اطلاعات کلينيک (آزمودني ها، پاسخ ها، تنظيمات، آرم و پوسته ها) هم پاک شود؟$\r$\nاگر «خير» را بزنيد، اين اطلاعات در پوشه برنامه مي ماند و با نصب دوباره به کار مي رود."
LangString RemoveData ${LANG_ENGLISH} "Also delete the clinic's data (examinees, answers, settings, logo and skins)?$\r$\nChoose No to keep it in the program folder for a later installation."

; A running program holds its .exe: it cannot be opened for writing until
; the program has ended. The update starts this setup and ends the program
; at once, so a silent run waits a little before it gives up.
!macro WaitForProgram un
Function ${un}WaitForProgram
  StrCpy $1 0
  ${DoUntil} $1 == 1
    ${IfNot} ${FileExists} "$INSTDIR\Velora-72.exe"
      StrCpy $1 1
      ${Break}
    ${EndIf}
    ClearErrors
    FileOpen $0 "$INSTDIR\Velora-72.exe" a
    ${IfNot} ${Errors}
      FileClose $0
      StrCpy $1 1
      ${Break}
    ${EndIf}
    IntOp $2 $2 + 1
    ${If} ${Silent}
      ${If} $2 > 120
        SetErrorLevel 2
        Quit
      ${EndIf}
      Sleep 500
    ${Else}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(Running)" IDRETRY retry
      MessageBox MB_OK|MB_ICONSTOP "$(StillRunning)"
      Quit
      retry:
    ${EndIf}
  ${Loop}
FunctionEnd
!macroend
!insertmacro WaitForProgram ""
!insertmacro WaitForProgram "un."

Function .onInit
  StrCpy $LANGUAGE ${LANG_FARSI}
FunctionEnd

Function un.onInit
  StrCpy $LANGUAGE ${LANG_FARSI}
FunctionEnd

Section "Velora-72" Main
  SectionIn RO
  StrCpy $2 0
  Call WaitForProgram
  SetOutPath "$INSTDIR"
  SetShellVarContext current

  ; The programs, their libraries and Qt's plugins: always the new ones.
  SetOverwrite on
  File /r /x "*.skn" /x "*.adz" /x "Velora-72.ini" /x "LogoVelora72.jpg" /x "skin" "${SOURCE}\*.*"

  ; The clinic's data: only where there is none yet.
  SetOverwrite off
  File /nonfatal "${SOURCE}\Velstore.skn"
  File /nonfatal "${SOURCE}\Theme.adz"
  File /nonfatal "${SOURCE}\Velora-72.ini"
  File /nonfatal "${SOURCE}\LogoVelora72.jpg"
  SetOutPath "$INSTDIR\skin"
  File /nonfatal /r "${SOURCE}\skin\*.*"
  SetOutPath "$INSTDIR"
  SetOverwrite on

  WriteUninstaller "$INSTDIR\Uninstall-Velora-72.exe"
  CreateDirectory "$SMPROGRAMS\${SHORTCUT_NAME}"
  CreateShortCut "$SMPROGRAMS\${SHORTCUT_NAME}\${SHORTCUT_NAME}.lnk" "$INSTDIR\Velora-72.exe"
  CreateShortCut "$SMPROGRAMS\${SHORTCUT_NAME}\حذف ${SHORTCUT_NAME}.lnk" "$INSTDIR\Uninstall-Velora-72.exe"
  CreateShortCut "$DESKTOP\${SHORTCUT_NAME}.lnk" "$INSTDIR\Velora-72.exe"

  WriteRegStr HKCU "Software\Velora-72" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Velora-72"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Velora-72"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Velora-72.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall-Velora-72.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall-Velora-72.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  StrCpy $2 0
  Call un.WaitForProgram
  SetShellVarContext current
  Delete "$DESKTOP\${SHORTCUT_NAME}.lnk"
  RMDir /r "$SMPROGRAMS\${SHORTCUT_NAME}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Velora-72"

  ; The program's own files; the clinic's data stays unless asked for.
  Delete "$INSTDIR\*.exe"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\Velora-72.lock"
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\sqldrivers"
  RMDir /r "$INSTDIR\printsupport"
  RMDir /r "$INSTDIR\imageformats"
  RMDir /r "$INSTDIR\tls"
  RMDir /r "$INSTDIR\fonts"
  ; Silent: the data stays. Asked: "No" is the default.
  ${IfNot} ${Silent}
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "$(RemoveData)" IDNO keep
    RMDir /r "$INSTDIR"
    Goto done
  ${EndIf}
  keep:
  ; Empty then: nothing of the clinic's was there.
  RMDir "$INSTDIR"
  done:
SectionEnd
