// The desktop encoding dialog: the user picks the output format, chooses their
// FFmpeg and a new destination, and the host encodes the frames (and sound)
// this page captures, or the inputs of an extracted bundle. It steps in for
// the Export dialog and hands back to it when closed.
import { useRef, useState } from 'preact/hooks';
import type { EditorStore } from '../document/editorStore';
import { encodeDesktopCapture, encodeFfmpegBundle } from '../export/ffmpegCapture';
import { FFMPEG_DESKTOP_FORMATS, ffmpegFormatEntry, projectSoundChannels } from '../export/ffmpegPlan';
import type { FrameRange } from '../export/frameRaster';
import type { FfmpegDesktopFormat } from '../host/ffmpegHost';
import { projectSoundLoader } from '../sound/audioStore';
import { Dialog } from './dialogs';
import { cancelRunningExport, runningExport, type ExportButton, type ExportSettings } from './exportRunners';
import { SoundExportFeedback, useSoundExportRun } from './SoundExportDialog';
import './exportDialog.css';

/** The format the dialog opens with, kept from one encode to the next. */
let lastFormat: FfmpegDesktopFormat = 'matroska';

/** What the dialog encodes: the frames of a range, or an extracted input bundle. */
export type DesktopEncodeSource = { kind: 'capture'; range: FrameRange } | { kind: 'bundle' };

const SOURCE_CHANGED = 'Desktop export source changed. Reopen export.';
const CANCELLED = 'FFmpeg export cancelled.';

/** The document's sound when it can be read from its project folder: stereo when any sound used is stereo. */
function soundSource(store: EditorStore): { folder: string; channels: 1 | 2 } | null {
  const project = store.state.document.value;
  const folder = store.state.folder.value;
  if (!folder || (project.audioClips ?? []).length === 0) return null;
  return { folder, channels: projectSoundChannels(project) };
}

export function FfmpegDesktopDialog({ store, source, settings, onClose }: { store: EditorStore; source: DesktopEncodeSource; settings: Readonly<ExportSettings>; onClose: () => void }) {
  const capture = source.kind === 'capture';
  const project = store.state.document.value;
  const [format, setFormat] = useState<FfmpegDesktopFormat>(lastFormat);
  const [includeAudio, setIncludeAudio] = useState(false);
  const [saving, setSaving] = useState(false);
  const formatRef = useRef(format);
  formatRef.current = format;
  const sound = useRef(soundSource(store)).current;
  // The dialog encodes the document as it was when the dialog opened.
  const state = store.state;
  const opened = useRef({ document: state.document.value, revision: state.revision.value, folder: state.folder.value, frame: state.frame.value }).current;
  const hasClips = (project.audioClips ?? []).length > 0;
  const entry = ffmpegFormatEntry(format);
  const { running, finishing, status, error, close, run } = useSoundExportRun(store, settings, onClose, capture ? source.range : { start: 0, end: project.duration - 1 });

  const encode = async () => {
    const chosen = format;
    const withSound = capture && includeAudio;
    const button: ExportButton = {
      label: 'Choose files and encode…',
      cancelled: CANCELLED,
      changed: () => SOURCE_CHANGED,
      async run(job) {
        const validate = () => {
          if (formatRef.current !== chosen) throw new Error('The desktop output format changed. Retry export.');
          job.validate();
          if (state.document.value !== opened.document || state.revision.value !== opened.revision || state.folder.value !== opened.folder || state.frame.value !== opened.frame) {
            throw new Error(SOURCE_CHANGED);
          }
        };
        if (source.kind === 'bundle') {
          job.status('Choose the input manifest, FFmpeg executable and a new destination.');
          return encodeFfmpegBundle(chosen, { signal: job.signal, validate, status: job.status, saving: setSaving });
        }
        job.status('Choose the FFmpeg executable and a new destination.');
        if (withSound && (!sound || store.state.folder.value !== sound.folder)) throw new Error('The project audio source changed. Reopen export.');
        validate();
        return encodeDesktopCapture({
          project: job.project,
          range: source.range,
          scale: job.settings.scale,
          transparent: job.settings.pngTransparent,
          format: chosen,
          sound: withSound && sound ? { channels: sound.channels, load: projectSoundLoader(sound.folder) } : null,
          signal: job.signal,
          validate,
          status: job.status,
          saving: setSaving,
        });
      },
    };
    try {
      await run(button);
    } finally {
      setSaving(false);
    }
  };

  const title = capture ? 'Encode desktop timeline' : 'Encode FFmpeg input bundle';
  return (
    <Dialog kind="export-dialog ffmpeg-desktop-dialog" title={title} refuseClose={running} focus=".ffmpeg-desktop-format" onClose={close}
      footer={<button type="button" disabled={running} onClick={close}>Close</button>}>
      <label>
        Desktop video format{' '}
        <select class="ffmpeg-desktop-format" value={format} disabled={running}
          onChange={(event) => {
            const next = event.currentTarget.value as FfmpegDesktopFormat;
            lastFormat = next;
            setFormat(next);
          }}>
          {FFMPEG_DESKTOP_FORMATS.map((candidate) => <option key={candidate.value} value={candidate.value}>{candidate.option}</option>)}
        </select>
      </label>
      {entry.note && <p class="export-note">{entry.note}</p>}
      {source.kind === 'capture' ? (
        <>
          <p class="export-note">{`Frames ${source.range.start + 1}–${source.range.end + 1} · ${settings.scale}×`}</p>
          {sound && (
            <label>
              <input type="checkbox" checked={includeAudio} disabled={running} onChange={(event) => setIncludeAudio(event.currentTarget.checked)} />
              Include project audio (48 kHz PCM)
            </label>
          )}
          {!sound && hasClips && <p class="export-note">Save the project before including its audio.</p>}
        </>
      ) : (
        <p class="export-note">
          Choose ffmpeg.json from an extracted Tavrin Animator input bundle. If the bundle includes mixed audio, keep its audio.wav beside the PNG frames. Select your FFmpeg executable and a new destination file.
        </p>
      )}
      <SoundExportFeedback error={error} status={status} finishing={finishing} />
      {running ? (
        <button type="button" class="export-cancel" disabled={runningExport.value === null} onClick={cancelRunningExport}>
          {saving ? 'Cancel save' : 'Cancel encoding'}
        </button>
      ) : (
        <button type="button" class="ffmpeg-desktop-encode" onClick={() => void encode()}>Choose files and encode…</button>
      )}
    </Dialog>
  );
}
