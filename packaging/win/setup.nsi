; The Windows setup, tesmira-<version>-setup.exe: a per-user install that
; needs no administrator.
;
;   %LOCALAPPDATA%\Programs\Tesmira\tesmira.exe      x86_64 or i686, as Windows is
;   %LOCALAPPDATA%\Programs\Tesmira\tesmira-cli.exe
;   %LOCALAPPDATA%\Programs\Tesmira\guide-ru.txt
;   %LOCALAPPDATA%\Programs\Tesmira\uninstall.exe
;   Start menu: Tesmira
;   HKCU\...\Uninstall\Tesmira                       the entry in "Apps"
;   HKCU\...\Run "Tesmira <version>"                 when asked to start at logon
;
; The installed program finds its folder in the uninstall entry and keeps its
; settings in %APPDATA%\Tesmira\tesmira.ini, so installing over an older copy
; and uninstalling leave them alone; the interactive uninstaller removes them
; when asked.
;
; Command line: /S installs silently, /D=<folder> (last, unquoted) chooses the
; folder, /AUTOSTART=1 or /AUTOSTART=0 sets the start at logon (without it
; a silent install keeps what the user had).
;
; scripts/release.sh builds it with makensis and these defines:
;   VERSION   1.03
;   OUTFILE   where the setup goes
;   EXE64 EXE86 CLI64 CLI86 GUIDE LICENSE ICON   the files it installs and its icon
;   TARGET    (optional) the stub, x86-unicode when not given: one setup
;             for 32- and 64-bit Windows
;   SIGN      (optional) a command that signs the file named by its argument
;             in place; the uninstaller and the setup are signed with it.

!ifdef TARGET
  Target ${TARGET}  ; amd64-unicode: for a machine that runs only 64-bit programs
!endif
Unicode true
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include x64.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include WinMessages.nsh
!include nsDialogs.nsh

!define TITLE "Tesmira ${VERSION}"  ; the window caption; the name of the logon entry
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tesmira"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define WINDOW_CLASS "TesmiraMainWindow"
!define SETTINGS_DIR "$APPDATA\Tesmira"
!define SETTINGS_FILE "$APPDATA\Tesmira\tesmira.ini"

!ifdef SIGN
  !finalize '${SIGN} "%1"' = 0
  !uninstfinalize '${SIGN} "%1"' = 0
!endif

Name "Tesmira"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tesmira"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${TITLE}"
ShowInstDetails hide
ShowUninstDetails hide

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1049 "ProductName" "Tesmira"
VIAddVersionKey /LANG=1049 "CompanyName" "Tesmira"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка Tesmira"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "Copyright (c) 2026 The Tesmira authors, MIT"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

Var AutoStart     ; "1": start the program at logon
Var AutoStartBox

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
Page custom OptionsPage OptionsPageLeave
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\tesmira.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Запустить Tesmira"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Russian"

; A running copy is asked to close, as its own "Закрыть" would: it saves its
; settings and ends. Its files can be replaced once the process is gone.
!macro CLOSE_RUNNING_COPY un
Function ${un}CloseRunningCopy
  FindWindow $0 "${WINDOW_CLASS}"
  ${If} $0 = 0
    Return
  ${EndIf}
  DetailPrint "Закрываю работающую Tesmira"
  System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1)'
  ; SYNCHRONIZE: enough to wait for the end
  System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r1) p .r2'
  SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
  ${If} $2 P<> 0
    System::Call 'kernel32::WaitForSingleObject(p r2, i 10000)'
    System::Call 'kernel32::CloseHandle(p r2)'
  ${EndIf}
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_COPY ""
!insertmacro CLOSE_RUNNING_COPY "un."

Function .onInit
  SetShellVarContext current
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  ; Start at logon if it does now; the command line has the last word.
  StrCpy $AutoStart 0
  ReadRegStr $0 HKCU "${RUN_KEY}" "${TITLE}"
  ${If} $0 != ""
    StrCpy $AutoStart 1
  ${EndIf}
  ReadINIStr $0 "${SETTINGS_FILE}" "Options" "autoStart"
  ${If} $0 != ""
  ${AndIf} $0 != "0"
    StrCpy $AutoStart 1
  ${EndIf}
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 "/AUTOSTART=" $0
  ${IfNot} ${Errors}
    ${If} $0 == "1"
      StrCpy $AutoStart 1
    ${Else}
      StrCpy $AutoStart 0
    ${EndIf}
  ${EndIf}
FunctionEnd

Function OptionsPage
  !insertmacro MUI_HEADER_TEXT "Параметры" "Когда запускать Tesmira"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateCheckbox} 0 0 100% 12u "Запускать Tesmira при входе в Windows"
  Pop $AutoStartBox
  ${If} $AutoStart == 1
    ${NSD_Check} $AutoStartBox
  ${EndIf}
  ${NSD_CreateLabel} 0 20u 100% 36u "Программа будет ждать в области уведомлений, и горячие клавиши \
      (Ctrl+Alt+Shift+F10 и другие) заработают сразу после входа. Это можно изменить и потом: \
      отметка «автостарт» в окне программы."
  Pop $0
  nsDialogs::Show
FunctionEnd

Function OptionsPageLeave
  ${NSD_GetState} $AutoStartBox $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $AutoStart 1
  ${Else}
    StrCpy $AutoStart 0
  ${EndIf}
FunctionEnd

Section "Tesmira" SecProgram
  SectionIn RO
  Call CloseRunningCopy
  SetOutPath "$INSTDIR"
  SetOverwrite on
  ${If} ${RunningX64}
    File "/oname=tesmira.exe" "${EXE64}"
    File "/oname=tesmira-cli.exe" "${CLI64}"
  ${Else}
    File "/oname=tesmira.exe" "${EXE86}"
    File "/oname=tesmira-cli.exe" "${CLI86}"
  ${EndIf}
  File "/oname=guide-ru.txt" "${GUIDE}"
  File "/oname=LICENSE.txt" "${LICENSE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "$SMPROGRAMS\Tesmira.lnk" "$INSTDIR\tesmira.exe" "" "$INSTDIR\tesmira.exe" 0 \
      SW_SHOWNORMAL "" "Дата прописью"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tesmira"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tesmira.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Tesmira"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  ; The same logon entry the program's "автостарт" box writes; the settings
  ; say so too, since the program sets the entry from them when it starts.
  ${If} $AutoStart == 1
    WriteRegStr HKCU "${RUN_KEY}" "${TITLE}" '"$INSTDIR\tesmira.exe" -a'
    CreateDirectory "${SETTINGS_DIR}"
    WriteINIStr "${SETTINGS_FILE}" "Options" "autoStart" "1"
  ${Else}
    DeleteRegValue HKCU "${RUN_KEY}" "${TITLE}"
    ${If} ${FileExists} "${SETTINGS_FILE}"
      WriteINIStr "${SETTINGS_FILE}" "Options" "autoStart" "0"
    ${EndIf}
  ${EndIf}
SectionEnd

Function un.onInit
  SetShellVarContext current
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
FunctionEnd

Section "un.Tesmira" SecUnProgram
  SectionIn RO
  Call un.CloseRunningCopy
  Delete "$INSTDIR\tesmira.exe"
  Delete "$INSTDIR\tesmira-cli.exe"
  Delete "$INSTDIR\guide-ru.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Tesmira.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegValue HKCU "${RUN_KEY}" "${TITLE}"
SectionEnd

; Off unless ticked: a silent uninstall keeps the settings.
Section /o "un.Удалить настройки" SecUnSettings
  Delete "${SETTINGS_FILE}"
  RMDir "${SETTINGS_DIR}"
SectionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecUnProgram} "Программа, ярлык в меню «Пуск», автозапуск."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecUnSettings} "Файл настроек %APPDATA%\Tesmira\tesmira.ini."
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END
