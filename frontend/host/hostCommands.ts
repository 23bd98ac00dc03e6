// The desktop host's commands, named once for the whole front end. The host
// answers only the names it registers; a call by any other name fails there.

export const hostCommands = {
  projectOperation: 'project_operation',
  projectAudioRead: 'project_audio_read',
  projectAudioWrite: 'project_audio_write',
  ffmpegChoose: 'ffmpeg_choose',
  ffmpegChooseCapture: 'ffmpeg_choose_capture',
  ffmpegPushFrame: 'ffmpeg_push_frame',
  ffmpegPushAudio: 'ffmpeg_push_audio',
  ffmpegEncode: 'ffmpeg_encode',
  ffmpegPublish: 'ffmpeg_publish',
  ffmpegCancel: 'ffmpeg_cancel',
  themeCatalog: 'desktop_theme_catalog',
  themeChooseFolder: 'desktop_theme_choose_folder',
  themeSelect: 'desktop_theme_select',
  pluginsChooseFolder: 'desktop_plugins_choose_folder',
  pluginsDiscover: 'desktop_plugins_discover',
  updateCheck: 'desktop_update_check',
  updateDownload: 'desktop_update_download',
  updateInstall: 'desktop_update_install',
  documentationWindow: 'documentation_window',
  scriptPanelWindow: 'script_panel_window',
  mainWindowCloseGuard: 'main_window_close_guard',
  installedFontFamilies: 'installed_font_families',
} as const;

/** The window commands the shell grants to the main window. */
export type WindowCommand = 'minimize' | 'toggle_maximize' | 'close' | 'start_dragging' | 'is_maximized';

/** The shell's clipboard commands: read what the system clipboard offers, write text or a PNG image. */
export type ClipboardCommand = 'read' | 'write';

export type HostCommand = (typeof hostCommands)[keyof typeof hostCommands] | `plugin:window|${WindowCommand}` | `plugin:clipboard|${ClipboardCommand}`;
