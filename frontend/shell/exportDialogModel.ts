// What the Export dialog decides without the page: the options kept between
// openings, which buttons this platform shows and may run, and the frame
// range the fields name.
import { desktopHost } from '../host/hostBridge';
import { defaultExportSettings, exportRunners, savePickerAvailable, type ExportButton, type ExportKind, type ExportOpener, type ExportSettings } from './exportRunners';
import { exportFormatChoice } from './exportKindChoice';
import { BROWSER_ONLY_EXPORT } from './exportRefusal';

/** The format options, kept from one opening of the dialog to the next. */
const { start: _start, end: _end, frame: _frame, ...formatDefaults } = defaultExportSettings(0);
export const formatOptions = Object.assign(exportFormatChoice, formatDefaults, { kind: exportFormatChoice.kind });

/** What the platform offers the video exports, checked once. */
export const platform = {
  video: typeof VideoEncoder === 'function' && typeof VideoFrame === 'function',
  get avc() {
    return this.video && typeof VideoEncoder.isConfigSupported === 'function';
  },
  get av() {
    return this.video && this.audio;
  },
  audio: typeof AudioEncoder === 'function' && typeof AudioData === 'function',
};

/** A button this platform shows (enabled or not): the desktop's own buttons are left out of a browser. */
export const shown = (button: ExportButton | ExportOpener) => !('desktopOnly' in button && button.desktopOnly && !desktopHost);
export const kindAvailable = (kind: ExportKind) => kind === 'all' || (exportRunners[kind] ?? []).some(shown);

export const NO_SAVE_PICKER = 'This browser cannot save to a file you choose. Use the matching Export button to download the file instead.';
export const NO_AUDIO_CLIPS = 'The document has no audio clips. Place them with Control › Edit audio clips... first.';
export const NO_AUDIO_VIDEO_ENCODER = 'This browser cannot encode video with sound.';
export const NO_VIDEO_ENCODER = 'This browser cannot encode video.';
export const NO_MP4_ENCODER = 'This browser cannot encode MP4 (H.264) video.';

/** Why a button cannot run on this platform for this document, or null when it can. */
export function buttonBlockReason(button: ExportButton | ExportOpener, usesSound: boolean): string | null {
  if (button.browserOnly && desktopHost) return BROWSER_ONLY_EXPORT;
  if (button.picker && !savePickerAvailable()) return NO_SAVE_PICKER;
  if ('sound' in button && button.sound && !usesSound) return NO_AUDIO_CLIPS;
  if ('sound' in button && button.sound && !platform.av) return NO_AUDIO_VIDEO_ENCODER;
  return null;
}

export function buttonUsable(button: ExportButton | ExportOpener, usesSound: boolean): boolean {
  return buttonBlockReason(button, usesSound) === null;
}

/** Why a whole fieldset of exports that run in the page cannot run here, or null when it can. */
export function pageExportBlockReason(needs: 'image' | 'video' | 'mp4'): string | null {
  if (desktopHost) return BROWSER_ONLY_EXPORT;
  if (needs !== 'image' && !platform.video) return NO_VIDEO_ENCODER;
  if (needs === 'mp4' && !platform.avc) return NO_MP4_ENCODER;
  return null;
}

export const FRAME_RANGE_REFUSED = 'Choose a whole-number frame range within the timeline.';

/** The 0-based frame range of the Start and End fields (1-based), or null when they do not name whole frames within the timeline. */
export function fieldFrameRange({ start, end }: Pick<ExportSettings, 'start' | 'end'>, duration: number): { start: number; end: number } | null {
  if (!Number.isInteger(start) || !Number.isInteger(end) || start < 1 || end < start || end > duration) return null;
  return { start: start - 1, end: end - 1 };
}

/** A number field's value: NaN for an empty field. */
export const fieldNumber = (value: string) => (value.trim() === '' ? Number.NaN : Number(value));
