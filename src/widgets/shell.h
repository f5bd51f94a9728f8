#pragma once

#include <cstdint>
#include <string>

#include "widgets/component.h"

class TForm;

// The notification-icon record in its first, 88-byte form.
inline constexpr std::uint32_t NIM_ADD = 0;
inline constexpr std::uint32_t NIM_DELETE = 2;
inline constexpr std::uint32_t NIF_MESSAGE = 1;
inline constexpr std::uint32_t NIF_ICON = 2;
inline constexpr std::uint32_t NIF_TIP = 4;
inline constexpr std::uint32_t NOTIFYICONDATA_V1_SIZE = 88;

// Mouse messages the icon reports in the callback's LParam.
inline constexpr std::intptr_t WM_MOUSEMOVE = 512;
inline constexpr std::intptr_t WM_LBUTTONDOWN = 513;
inline constexpr std::intptr_t WM_LBUTTONUP = 514;
inline constexpr std::intptr_t WM_LBUTTONDBLCLK = 515;
inline constexpr std::intptr_t WM_RBUTTONDOWN = 516;
inline constexpr std::intptr_t WM_RBUTTONUP = 517;
inline constexpr std::intptr_t WM_RBUTTONDBLCLK = 518;
inline constexpr std::intptr_t WM_MBUTTONDOWN = 519;
inline constexpr std::intptr_t WM_MBUTTONUP = 520;
inline constexpr std::intptr_t WM_MBUTTONDBLCLK = 521;
inline constexpr std::uint32_t WM_USER = 0x0400;
// A command chosen in a menu that the tray host draws itself, sent to the icon's window;
// LParam holds the TMenuItem.
inline constexpr std::uint32_t WM_TRAYMENUCHOICE = WM_USER + 101;

struct NOTIFYICONDATA {
    std::uint32_t cbSize = 0;
    TForm* hWnd = nullptr;
    std::uint32_t uID = 0;
    std::uint32_t uFlags = 0;
    std::uint32_t uCallbackMessage = 0;
    // The name of the icon image; "MAINICON" is the program's own.
    std::string hIcon;
    char szTip[64] = {};
};

// Adds (NIM_ADD) or removes (NIM_DELETE) the icon. The icon sends uCallbackMessage
// to hWnd with the mouse message in LParam.
bool Shell_NotifyIcon(std::uint32_t message, const NOTIFYICONDATA& data);
TPoint GetCursorPos();
void SetForegroundWindow(TForm& form);
// Hands the document to the desktop's default program for its type.
void ShellExecuteOpen(TForm* owner, const std::string& path);
