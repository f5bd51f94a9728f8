#!/usr/bin/python3
"""What a screen reader finds of the running plaudex, read through the AT-SPI bus.

  atspi_reader.py form TITLE LANG   the registration form titled TITLE
  atspi_reader.py menu LANG WHICH   the menu open now (WHICH: count or management)

Each mode compares what it reads with what a reader must hear in LANG (ja or en)
and exits 1 with the differences; it prints what it read either way.
"""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

# Roles a reader stops at and announces; everything of the form with one of these
# roles must be on screen and named.
CONTROL_ROLES = {
    pyatspi.ROLE_LABEL, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_PUSH_BUTTON,
    pyatspi.ROLE_PASSWORD_TEXT,
}

# The form's controls in the order a reader walks them: role, name, and the title of
# the group that holds it (None: none).
FORM = {
    "ja": [
        ("label", "アクション", "Plaudex"),
        ("text", "アクション名", "Plaudex"),
        ("spin button", "1回のポイント", "Plaudex"),
        ("label", "メッセージ", "Plaudex"),
        ("text", "達成メッセージ", "Plaudex"),
        ("spin button", "目標ポイント", "Plaudex"),
        ("radio button", "なし", "サイクル"),
        ("radio button", "Hourly", "サイクル"),
        ("radio button", "Daily", "サイクル"),
        ("radio button", "Weekly", "サイクル"),
        ("text", "バージョン", None),
        ("text", "最後にカウントした日時", "カウント状況"),
        ("text", "現在のポイント", "カウント状況"),
        ("radio button", "周期タイプ", "サイクルタイプ"),
        ("radio button", "経過タイプ", "サイクルタイプ"),
        ("radio button", "以上（>=）", "達成判断"),
        ("radio button", "より大（>）", "達成判断"),
        ("push button", "Delete", None),
        ("push button", "Cancel", None),
        ("push button", "Reset", None),
        ("push button", "OK", None),
        ("radio button", "しない", "リマインダー"),
        ("radio button", "この時刻に通知", "リマインダー"),
        ("text", "通知する時刻 (HH:MM、複数はカンマで区切る)", "リマインダー"),
        ("check box", "月曜日", "リマインダー"),
        ("check box", "火曜日", "リマインダー"),
        ("check box", "水曜日", "リマインダー"),
        ("check box", "木曜日", "リマインダー"),
        ("check box", "金曜日", "リマインダー"),
        ("check box", "土曜日", "リマインダー"),
        ("check box", "日曜日", "リマインダー"),
    ],
    "en": [
        ("label", "Action", "Plaudex"),
        ("text", "Action name", "Plaudex"),
        ("spin button", "Points per count", "Plaudex"),
        ("label", "Message", "Plaudex"),
        ("text", "Goal message", "Plaudex"),
        ("spin button", "Goal", "Plaudex"),
        ("radio button", "None", "Cycle"),
        ("radio button", "Hourly", "Cycle"),
        ("radio button", "Daily", "Cycle"),
        ("radio button", "Weekly", "Cycle"),
        ("text", "Version", None),
        ("text", "Last count", "Count status"),
        ("text", "Points now", "Count status"),
        ("radio button", "Calendar", "Cycle type"),
        ("radio button", "Elapsed", "Cycle type"),
        ("radio button", "At (>=)", "Goal is reached"),
        ("radio button", "Over (>)", "Goal is reached"),
        ("push button", "Delete", None),
        ("push button", "Cancel", None),
        ("push button", "Reset", None),
        ("push button", "OK", None),
        ("radio button", "Off", "Reminder"),
        ("radio button", "Remind me at", "Reminder"),
        ("text", "Reminder times (HH:MM, several separated by commas)", "Reminder"),
        ("check box", "Monday", "Reminder"),
        ("check box", "Tuesday", "Reminder"),
        ("check box", "Wednesday", "Reminder"),
        ("check box", "Thursday", "Reminder"),
        ("check box", "Friday", "Reminder"),
        ("check box", "Saturday", "Reminder"),
        ("check box", "Sunday", "Reminder"),
    ],
}
# Each label and the field it names.
LABELS = {
    "ja": {"アクション": "アクション名", "メッセージ": "達成メッセージ"},
    "en": {"Action": "Action name", "Message": "Goal message"},
}
# The radio buttons checked for the INI's action (daily, by the calendar, at the
# goal, no reminder), one per group.
CHECKED = {
    "ja": {"Daily", "周期タイプ", "以上（>=）", "しない"},
    "en": {"Daily", "Calendar", "At (>=)", "Off"},
}

# The menus' items, top level, as a reader hears them; a submenu's items follow it
# indented by two spaces. "-" is a separator. The INI holds one action, "散歩" at 5
# points per count; the start made the day's backup, at the clock's 2006/08/18 09:05:03.
MENUS = {
    ("ja", "count"): ["0: 散歩\u30005点", "-", "右のポップアップメニューを表示", "-", "終了"],
    ("en", "count"): ["0: 散歩  5 pt", "-", "Management menu", "-", "Exit"],
    ("ja", "management"): [
        "カウント取り消し", "  0: 散歩", "一時無効", "  0: 散歩", "-",
        "ソート", "  Plaudexまでのクリック少ない順", "  Plaudexまでの達成率順",
        "  クリック頻度高い順", "  アクション登録順",
        "登録・修正・削除", "  0: 散歩", "  1: ", "  2: ", "  3: ", "  4: ", "  5: ", "  6: ",
        "  7: ", "  8: ", "  9: ", "-",
        "オプション", "  登録フォームに現在のポイントを表示する", "  クリックの履歴をログに残す",
        "  ログイン時に起動", "  一日の始まり", "    0:00", "    1:00", "    2:00", "    3:00",
        "    4:00", "    5:00", "    6:00", "  アイコンに表示", "    なし",
        "    今日まだのアクションの数", "    次のPlaudexまでの進み具合", "  -",
        "  設定iniファイルリフレッシュ",
        "バックアップから復元…", "  2006/08/18 09:05:03", "-",
        "記録を見る", "ヘルプ", "バージョン", "-", "左のポップアップメニューを表示", "-", "終了",
    ],
    ("en", "management"): [
        "Undo count", "  0: 散歩", "Pause", "  0: 散歩", "-",
        "Sort", "  Nearest to the reward first", "  By achievement rate",
        "  Most clicked first", "  By registration order",
        "Register, edit, delete", "  0: 散歩", "  1: ", "  2: ", "  3: ", "  4: ", "  5: ",
        "  6: ", "  7: ", "  8: ", "  9: ", "-",
        "Options", "  Show current points on the form", "  Log the click history",
        "  Start automatically at login", "  Day starts at", "    0:00", "    1:00", "    2:00",
        "    3:00", "    4:00", "    5:00", "    6:00", "  Show on the icon", "    Nothing",
        "    What is still open today", "    Progress to the next reward", "  -",
        "  Refresh the settings file",
        "Restore a backup…", "  2006/08/18 09:05:03", "-",
        "View history", "Help", "Version", "-", "Count menu", "-", "Exit",
    ],
}


def has_state(accessible, state):
    return accessible.getState().contains(state)


def children(accessible):
    return [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]


def find_application(limit=15):
    """The program on the bus; it may register a moment after its windows show."""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "plaudex":
                return app
        time.sleep(0.2)
    sys.exit("plaudex is not on the accessibility bus")


def check_form(title, lang):
    app = find_application()
    dialog = None
    end = time.monotonic() + 10
    while dialog is None and time.monotonic() < end:
        for window in children(app):
            if window.name == title and has_state(window, pyatspi.STATE_SHOWING):
                dialog = window
        time.sleep(0.2)
    if dialog is None:
        sys.exit("no form titled %r showing among %r" % (title, [w.name for w in children(app)]))

    errors = []
    read = []

    def walk(accessible, group):
        for child in children(accessible):
            role = child.getRole()
            if role == pyatspi.ROLE_PANEL and child.name:
                walk(child, child.name)
                continue
            if role in CONTROL_ROLES:
                read.append((child.getRoleName(), child.name, group, child))
                if not has_state(child, pyatspi.STATE_SHOWING):
                    errors.append("%s %r is exposed but not on screen" % (child.getRoleName(),
                                                                         child.name))
                # A control's own parts (the memo's scroll bars) are not controls.
                continue
            walk(child, group)

    walk(dialog, None)
    for role, name, group, _ in read:
        print("%-13s %-28r in %r" % (role, name, group))

    got = [(role, name, group) for role, name, group, _ in read]
    if got != FORM[lang]:
        errors.append("the form reads\n  %s\nnot\n  %s" % (got, FORM[lang]))

    by_name = {name: accessible for _, name, _, accessible in read}
    for label, field in LABELS[lang].items():
        if label not in by_name:
            continue
        targets = []
        for relation in by_name[label].getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABEL_FOR:
                targets += [relation.getTarget(i).name for i in range(relation.getNTargets())]
        if field not in targets:
            errors.append("label %r names %r, not %r" % (label, targets, field))
    for role, name, _, accessible in read:
        if role == "spin button" and accessible.description != name:
            errors.append("%r shows the tip %r" % (name, accessible.description))
        if role == "radio button":
            checked = has_state(accessible, pyatspi.STATE_CHECKED)
            if checked != (name in CHECKED[lang]):
                errors.append("radio button %r is %schecked" % (name, "" if checked else "not "))
        # The INI's action has no days of its own: every day is checked.
        if role == "check box" and not has_state(accessible, pyatspi.STATE_CHECKED):
            errors.append("check box %r is not checked" % name)
    return errors


def check_menu(lang, which):
    """Walks the open menu from the item the reader is told has the focus."""
    find_application()
    focused = []

    def on_focus(event):
        if event.detail1 == 1 and event.source.getRole() == pyatspi.ROLE_MENU_ITEM:
            focused.append(event.source)

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")

    def press_down():
        # Moves onto the first item, as a keyboard user does first.
        subprocess.run(["xdotool", "key", "Down"], check=True)
        return False

    def stop():
        if focused or time.monotonic() > deadline:
            pyatspi.Registry.stop()
            return False
        return True

    deadline = time.monotonic() + 10
    GLib.timeout_add(500, press_down)
    GLib.timeout_add(200, stop)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")
    if not focused:
        return ["no menu item took the focus"]

    menu = focused[0].parent
    if menu.getRole() != pyatspi.ROLE_POPUP_MENU:
        return ["the focused item's parent is a %s" % menu.getRoleName()]
    read = []

    def walk(accessible, indent):
        for child in children(accessible):
            if child.getRole() == pyatspi.ROLE_SEPARATOR:
                read.append(indent + "-")
                continue
            if child.getRole() != pyatspi.ROLE_MENU_ITEM:
                continue
            read.append(indent + child.name)
            for submenu in children(child):
                walk(submenu, indent + "  ")

    walk(menu, "")
    for line in read:
        print(line)
    if read != MENUS[(lang, which)]:
        return ["the menu reads\n  %s\nnot\n  %s" % (read, MENUS[(lang, which)])]
    return []


def main():
    mode = sys.argv[1]
    if mode == "form":
        errors = check_form(sys.argv[2], sys.argv[3])
    elif mode == "menu":
        errors = check_menu(sys.argv[2], sys.argv[3])
    else:
        sys.exit("unknown mode %r" % mode)
    for error in errors:
        print("FAIL:", error, file=sys.stderr)
    sys.exit(1 if errors else 0)


if __name__ == "__main__":
    main()
