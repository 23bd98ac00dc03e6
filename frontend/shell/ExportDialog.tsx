// The Export dialog: the one place where every export starts. The Format
// select shows the settings and buttons of the chosen kind; each button runs
// its export through the runners, with progress in the status line and any
// failure in the alert.
import { useEffect, useRef, useState } from 'preact/hooks';
import { setCurrentFrame } from '../document/editorView';
import { desktopHost } from '../host/hostBridge';
import { selectedFrames, timelineView } from '../timeline/timelineState';
import { Dialog } from './dialogs';
import {
  bundleSoundPaths,
  cancelRunningExport,
  EXPORT_KINDS,
  exportRunners,
  htmlExportButtons,
  runExportButton,
  runningExport,
  type ExportButton,
  type ExportKind,
  type ExportOpener,
  type ExportSettings,
} from './exportRunners';
import { fieldFrameRange, formatOptions, FRAME_RANGE_REFUSED, kindAvailable, pageExportBlockReason } from './exportDialogModel';
import { exportRefusal } from './exportRefusal';
import {
  AppKitFieldset,
  FrameRangeFieldset,
  GifFieldset,
  HtmlFieldset,
  ImageSettingsFieldset,
  InteractiveFieldset,
  RunnerFieldset,
  StillFieldset,
  VideoSettingsFieldset,
  WebmFieldset,
  type ExportControls,
} from './ExportDialogSections';
import type { ShellState } from './shellState';
import { FfmpegDesktopDialog, type DesktopEncodeSource } from './FfmpegDesktopDialog';
import { FfmpegBundleDialog } from './FfmpegBundleDialog';
import { WebmAudioDialog } from './WebmAudioDialog';
import { APP_KITS } from './appKitRunners';
import './exportDialog.css';

interface Feedback {
  error: string;
  status: string;
}

const NO_FEEDBACK: Feedback = { error: '', status: '' };

export function ExportDialog({ shell, onClose }: { shell: ShellState; onClose: () => void }) {
  const store = shell.current.value;
  const state = store.state;
  const project = state.document.value;
  const selection = selectedFrames(store);
  const [kind, setKind] = useState<ExportKind>(formatOptions.kind);
  const [settings, setSettings] = useState<ExportSettings>(() => ({
    ...formatOptions,
    start: selection.start + 1,
    end: project.duration,
    frame: state.frame.value,
  }));
  const [feedback, setFeedback] = useState<Feedback>(NO_FEEDBACK);
  /** The second dialog shown in place of this one, if any. */
  const [desktopEncode, setDesktopEncode] = useState<DesktopEncodeSource | null>(null);
  const [bundle, setBundle] = useState<{ selected: boolean; save: boolean } | null>(null);
  const [webmAudio, setWebmAudio] = useState<{ selected: boolean; save: boolean } | null>(null);
  const usesSound = (project.audioClips ?? []).length > 0;
  const [pickedSounds, setPickedSounds] = useState<ReadonlyMap<string, Blob>>(new Map());
  const htmlButtons = htmlExportButtons(pickedSounds);
  const open = useRef(true);
  const settingsRef = useRef(settings);
  settingsRef.current = settings;
  const running = runningExport.value;
  // An export never outlives its dialog (the editor torn down, the tab closed).
  useEffect(() => () => {
    open.current = false;
    cancelRunningExport();
  }, []);

  const update = <K extends keyof ExportSettings>(key: K, value: ExportSettings[K]) => {
    if (key in formatOptions) (formatOptions as Record<string, unknown>)[key] = value;
    setSettings((current) => ({ ...current, [key]: value }));
  };
  const close = () => {
    if (runningExport.value) return;
    open.current = false;
    onClose();
  };

  /** "Use frame range": the fields become the timeline's selected range, ending on its last frame. */
  const useRange = () => {
    const range = fieldFrameRange(settings, project.duration);
    if (!range) {
      setFeedback({ error: FRAME_RANGE_REFUSED, status: '' });
      return;
    }
    const view = timelineView(store);
    const layerIds = view.selection.value?.layerIds ?? [state.activeLayerId.value];
    view.selection.value = { layerIds, ...range };
    setCurrentFrame(store, range.end);
    setFeedback(NO_FEEDBACK);
  };

  const run = async (button: ExportButton, origin: HTMLElement) => {
    setFeedback(NO_FEEDBACK);
    const outcome = await runExportButton(button, {
      store,
      settings: settingsRef.current,
      selected: selectedFrames(store),
      dialogOpen: () => open.current,
      status: (text) => setFeedback({ error: '', status: text }),
    });
    if (outcome.ok) {
      setFeedback({ error: '', status: outcome.summary });
      if (/^(Exported|Saved)/.test(outcome.summary)) {
        open.current = false;
        onClose();
        return;
      }
    } else {
      setFeedback({ error: outcome.message, status: '' });
    }
    if (origin.isConnected) origin.focus();
  };

  /** The desktop FFmpeg buttons open the encoding dialog; the selected range is the two fields. */
  const openSecond = ({ opens }: ExportOpener) => {
    setFeedback(NO_FEEDBACK);
    if (opens.dialog === 'desktop-bundle') {
      setDesktopEncode({ kind: 'bundle' });
      return;
    }
    if (opens.dialog === 'bundle' || opens.dialog === 'webm-audio') {
      (opens.dialog === 'bundle' ? setBundle : setWebmAudio)({ selected: opens.selected, save: opens.save });
      return;
    }
    const range = opens.selected ? fieldFrameRange(settings, project.duration) : { start: 0, end: project.duration - 1 };
    if (!range) {
      setFeedback({ error: FRAME_RANGE_REFUSED, status: '' });
      return;
    }
    setDesktopEncode({ kind: 'capture', range });
  };

  if (desktopEncode) {
    return <FfmpegDesktopDialog store={store} source={desktopEncode} settings={settings} onClose={() => setDesktopEncode(null)} />;
  }
  if (webmAudio) {
    return <WebmAudioDialog store={store} selected={webmAudio.selected} save={webmAudio.save} settings={settings} onClose={() => setWebmAudio(null)} />;
  }
  if (bundle) {
    return <FfmpegBundleDialog store={store} selected={bundle.selected} save={bundle.save} settings={settings} onClose={() => setBundle(null)} />;
  }

  const controls: ExportControls = {
    settings,
    update,
    running,
    usesSound,
    refusal: exportRefusal(store, false),
    press: (button, origin) => ('opens' in button ? openSecond(button) : void run(button, origin)),
  };
  const shows = (which: ExportKind) => kind === which || kind === 'all';
  return (
    <Dialog kind="export-dialog" title="Export" closeLabel="Close Export" refuseClose={running !== null} focus=".export-format" onClose={close}
      footer={<button type="button" disabled={running !== null} onClick={close}>Close export</button>}>
      <p class="export-summary">{`${project.name} · ${project.width} × ${project.height} · ${project.fps} fps · ${project.duration} frames`}</p>
      <label>
        Format
        <select class="export-format" aria-label="Export format" value={kind} disabled={running !== null}
          onChange={(event) => {
            const next = event.currentTarget.value as ExportKind;
            formatOptions.kind = next;
            setKind(next);
          }}>
          {EXPORT_KINDS.filter((entry) => !(entry.browserOnly && desktopHost)).map((entry) => (
            <option key={entry.value} value={entry.value} disabled={!kindAvailable(entry.value)}>{entry.option}</option>
          ))}
        </select>
      </label>
      {kind !== 'still' && kind !== 'interactive' && !kind.endsWith('-app') && (
        <FrameRangeFieldset controls={controls} duration={project.duration} frame={state.frame.value} selection={selection} onUseRange={useRange} />
      )}
      {shows('still') && <StillFieldset controls={controls} duration={project.duration} />}
      {shows('html') && (
        <HtmlFieldset controls={controls} buttons={htmlButtons} soundPaths={bundleSoundPaths(project)} saved={state.folder.value !== null} onPickSounds={setPickedSounds} />
      )}
      {!desktopHost && shows('interactive') && <InteractiveFieldset controls={controls} />}
      {!desktopHost && APP_KITS.filter((kit) => shows(kit.exportKind)).map((kit) => <AppKitFieldset key={kit.kind} controls={controls} kit={kit} />)}
      {(shows('png') || shows('ffmpeg')) && <ImageSettingsFieldset controls={controls} ffmpeg={kind === 'ffmpeg'} />}
      {shows('png') && (
        <RunnerFieldset controls={controls} className="export-png" blockedBy={pageExportBlockReason('image')} legend="PNG image, sequence and sprite sheet" list={exportRunners.png} cancel="Cancel PNG export" />
      )}
      {shows('gif') && <GifFieldset controls={controls} />}
      {(shows('webm') || shows('mp4') || shows('ivf')) && <VideoSettingsFieldset controls={controls} />}
      {shows('webm') && <WebmFieldset controls={controls} />}
      {shows('mp4') && <RunnerFieldset controls={controls} className="export-mp4" blockedBy={pageExportBlockReason('mp4')} legend="MP4 video" list={exportRunners.mp4} cancel="Cancel MP4 export" silent />}
      {shows('ivf') && <RunnerFieldset controls={controls} className="export-ivf" blockedBy={pageExportBlockReason('video')} legend="IVF video" list={exportRunners.ivf} cancel="Cancel IVF export" />}
      {shows('ffmpeg') && <RunnerFieldset controls={controls} className="export-ffmpeg" legend="FFmpeg input bundle" list={exportRunners.ffmpeg} />}
      {feedback.error !== '' && (
        <div class="export-alert" role="alert">
          <span>{feedback.error}</span>
          <button type="button" onClick={() => setFeedback(NO_FEEDBACK)}>Dismiss</button>
        </div>
      )}
      <p class="export-status" role="status">{feedback.status}</p>
    </Dialog>
  );
}
