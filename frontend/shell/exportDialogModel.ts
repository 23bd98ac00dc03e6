// What the Export dialog decides without the page: the options kept between
// openings, which buttons this platform shows and may run, and the frame
// range the fields name.
import { desktopHost } from '../host/hostBridge';
import { defaultExportSettings, exportRunners, savePickerAvailable, type ExportButton, type ExportKind, type ExportOpener, type ExportSettings } from './exportRunners';
import { exportFormatChoice } from './exportKindChoice';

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

export function buttonUsable(button: ExportButton | ExportOpener, usesSound: boolean): boolean {
  if (button.browserOnly && desktopHost) return false;
  if (button.picker && !savePickerAvailable()) return false;
  if ('sound' in button && button.sound && (!usesSound || !platform.av)) return false;
  return true;
}

export const FRAME_RANGE_REFUSED = 'Choose a whole-number frame range within the timeline.';

/** The 0-based frame range of the Start and End fields (1-based), or null when they do not name whole frames within the timeline. */
export function fieldFrameRange({ start, end }: Pick<ExportSettings, 'start' | 'end'>, duration: number): { start: number; end: number } | null {
  if (!Number.isInteger(start) || !Number.isInteger(end) || start < 1 || end < start || end > duration) return null;
  return { start: start - 1, end: end - 1 };
}

/** A number field's value: NaN for an empty field. */
export const fieldNumber = (value: string) => (value.trim() === '' ? Number.NaN : Number(value));
