#pragma once
// The window both desktop hosts open (the GTK window on Linux, the Edge
// app-mode window on Windows), and the least it may be shrunk to before
// the page's two workspaces stop fitting.
namespace quillo::host {

inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 860;
inline constexpr int kWindowMinWidth = 1024;
inline constexpr int kWindowMinHeight = 700;

}  // namespace quillo::host
