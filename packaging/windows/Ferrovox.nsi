; The Windows installer (cmake/WindowsPackage.cmake runs makensis on the staged files).
; Defined on the command line: VERSION, COMPANY, WEBSITE, STAGE (the staged files), OUTFILE.
;   STAGE\VST3\Ferrovox.vst3   -> %COMMONPROGRAMFILES%\VST3
;   STAGE\CLAP\Ferrovox.clap   -> %COMMONPROGRAMFILES%\CLAP
;   STAGE\Ferrovox\...         -> %PROGRAMFILES%\Quillmore\Ferrovox (Standalone, renderer, manual, licence)
; /S installs and uninstalls silently.

Unicode true
; A 64-bit installer for a 64-bit product: the folders and the registry it sees are the 64-bit ones.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"

!define PRODUCT "Ferrovox"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${COMPANY} ${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${COMPANY}\${PRODUCT}"

!insertmacro MUI_PAGE_LICENSE "${STAGE}\${PRODUCT}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetShellVarContext all
FunctionEnd

Section "Install"
  SetOutPath "$COMMONFILES64\VST3"
  File /r "${STAGE}\VST3\${PRODUCT}.vst3"
  SetOutPath "$COMMONFILES64\CLAP"
  File "${STAGE}\CLAP\${PRODUCT}.clap"
  SetOutPath "$INSTDIR"
  File "${STAGE}\${PRODUCT}\${PRODUCT}.exe"
  File "${STAGE}\${PRODUCT}\ferrovox-render.exe"
  File "${STAGE}\${PRODUCT}\${PRODUCT}.pdf"
  File "${STAGE}\${PRODUCT}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateDirectory "$SMPROGRAMS\${COMPANY}"
  CreateShortcut "$SMPROGRAMS\${COMPANY}\${PRODUCT}.lnk" "$INSTDIR\${PRODUCT}.exe"
  CreateShortcut "$SMPROGRAMS\${COMPANY}\${PRODUCT} Manual.lnk" "$INSTDIR\${PRODUCT}.pdf"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${WEBSITE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PRODUCT}.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  RMDir /r "$COMMONFILES64\VST3\${PRODUCT}.vst3"
  Delete "$COMMONFILES64\CLAP\${PRODUCT}.clap"
  ; The plug-in folders are shared with other makers' plug-ins: removed only when left empty.
  RMDir "$COMMONFILES64\VST3"
  RMDir "$COMMONFILES64\CLAP"

  Delete "$SMPROGRAMS\${COMPANY}\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${COMPANY}\${PRODUCT} Manual.lnk"
  RMDir "$SMPROGRAMS\${COMPANY}"

  ; File by file: the folder may have been chosen by hand.
  Delete "$INSTDIR\${PRODUCT}.exe"
  Delete "$INSTDIR\ferrovox-render.exe"
  Delete "$INSTDIR\${PRODUCT}.pdf"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  RMDir "$INSTDIR\.."
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
