#!/usr/bin/env bash
# Builds the per-user Windows installer from data/windows/plaudex.wxs with wixl, then
# adds what wixl has no element for: the install folder on the user's PATH (taken out
# again on uninstall), the Start menu shortcut's AppUserModelID, and the removal of
# the start-at-login value when the program is uninstalled (not when it is upgraded).
#   scripts/make-msi.sh BUILD_DIR OUT.msi [VERSION]   (VERSION a.b.c; default: the project's)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(readlink -f "$1")
out=$2
version=${3:-}
if [ -z "$version" ]; then
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  # The installer compares three numbers.
  while [ "$(tr -cd . <<<"$version" | wc -c)" -lt 2 ]; do version=$version.0; done
fi
app_id=$(sed -n 's/^set(PLAUDEX_APP_ID "\(.*\)")$/\1/p' CMakeLists.txt)

# plaudex.com, the console twin, goes in when this build made it.
twin=no
[ -f "$build/src/app/plaudex.com" ] && twin=yes

wxs_dir=data/windows
rm -f "$out"
wixl -a x64 -D Version="$version" -D ConsoleTwin="$twin" \
  -D Top="$(realpath --relative-to="$wxs_dir" .)" \
  -D Build="$(realpath --relative-to="$wxs_dir" "$build")" \
  -o "$out" "$wxs_dir/plaudex.wxs"

run_key='Software\Microsoft\Windows\CurrentVersion\Run'
msibuild "$out" -q "CREATE TABLE \`Environment\` (\`Environment\` CHAR(72) NOT NULL, \`Name\` CHAR(255) NOT NULL LOCALIZABLE, \`Value\` CHAR(255) LOCALIZABLE, \`Component_\` CHAR(72) NOT NULL PRIMARY KEY \`Environment\`)"
# "=-": set on install, removed on uninstall; "[~];" appends to the user's own PATH.
msibuild "$out" -q "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`, \`Component_\`) VALUES ('UserPath', '=-PATH', '[~];[INSTALLDIR]', 'ProgramFiles')"
msibuild "$out" -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)"
msibuild "$out" -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)"
msibuild "$out" -q "CREATE TABLE \`MsiShortcutProperty\` (\`MsiShortcutProperty\` CHAR(72) NOT NULL, \`Shortcut_\` CHAR(72) NOT NULL, \`PropertyKey\` CHAR(0) NOT NULL, \`PropVariantValue\` CHAR(0) NOT NULL PRIMARY KEY \`MsiShortcutProperty\`)"
msibuild "$out" -q "INSERT INTO \`MsiShortcutProperty\` (\`MsiShortcutProperty\`, \`Shortcut_\`, \`PropertyKey\`, \`PropVariantValue\`) VALUES ('AppUserModelID', 'PlaudexShortcut', '{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3} 5', '$app_id')"
# reg.exe, run at once (the value is the user's own) in the install folder, its failure
# ignored (type 34 + 64): the value is usually absent.
msibuild "$out" -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('RemoveStartAtLogin', 98, 'INSTALLDIR', '\"[System64Folder]reg.exe\" delete \"HKCU\\$run_key\" /v $app_id /f')"
msibuild "$out" -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('RemoveStartAtLogin', 'REMOVE~=\"ALL\" AND NOT UPGRADINGPRODUCTCODE', 1550)"
echo "$out"
