// Opening the "Preview audio" dialog from the Control menu, and what the
// editor lends it: the document's timing, the project folder's WAVs, the
// stage following the heard frame, and in a browser the document whose frames
// are shown beside the sound.
import { setCurrentFrame } from '../document/editorView';
import { desktopHost } from '../host/hostBridge';
import { validateProject } from '../document/validateProject';
import { useState } from 'preact/hooks';
import { AudioPreviewDialog, type AudioPreviewProps } from './AudioPreviewDialog';
import { openAudioStore } from '../sound/audioStore';
import { shellPlayback } from './playback';
import type { ShellState } from './shellState';

declare module './shellState' {
  interface WindowAudio {
    /** The open preview mixes the document's clips ("Preview saved audio"). */
    previewSaved?: boolean;
    /** Raised each time the preview dialog opens. */
    previewGeneration?: number;
  }
}

/** Opens the dialog: `saved` mixes the document's clips, else one temporary WAV. */
export function openAudioPreview(shell: ShellState, origin: HTMLElement | null, saved: boolean): void {
  const audio = shell.window.audio;
  audio.previewSaved = saved;
  audio.previewGeneration = (audio.previewGeneration ?? 0) + 1;
  shellPlayback(shell).stop();
  shell.openMenu.value = null;
  shell.dialogReturn.value = origin;
  shell.dialog.value = 'audioPreview';
}

export function audioPreviewTitle(shell: ShellState): string {
  return shell.window.audio.previewSaved ? 'Preview saved audio' : 'Preview audio';
}

/** The dialog's body, with the editor's inputs taken once when it opens. */
export function AudioPreviewHost({ shell }: { shell: ShellState }) {
  const [props] = useState(() => audioPreviewProps(shell));
  return <AudioPreviewDialog {...props} />;
}

export function audioPreviewProps(shell: ShellState): AudioPreviewProps {
  const store = shell.current.value;
  const state = store.state;
  const document = state.document.value;
  const revision = state.revision.value;
  const folder = state.folder.value;
  const generation = shell.window.audio.previewGeneration;
  let prior: number | undefined;
  let moved: number | undefined;
  const unchanged = () =>
    shell.current.value === store &&
    state.document.value === document &&
    state.revision.value === revision &&
    shell.dialog.value === 'audioPreview' &&
    shell.window.audio.previewGeneration === generation;
  const files = folder === null ? null : openAudioStore(folder);
  const copy = validateProject(structuredClone(document));
  return {
    saved: shell.window.audio.previewSaved ?? false,
    fps: document.fps,
    duration: document.duration,
    document: copy,
    // The detached animation is drawn in a generated frame, which the browser editor offers.
    animation: desktopHost ? undefined : copy,
    folderLoader: files ? async (path, signal) => new Blob([(await files.readAudio(path, signal)) as Uint8Array<ArrayBuffer>], { type: 'audio/wav' }) : undefined,
    followFrame(frame) {
      if (!unchanged() || shell.mode.timelinePlaying.value) throw new Error('Stage changed; reopen audio preview.');
      if (!Number.isSafeInteger(frame) || frame < 0 || frame >= document.duration) throw new Error('Invalid audio stage frame.');
      prior ??= state.frame.value;
      setCurrentFrame(store, frame);
      moved = frame;
    },
    releaseFrame() {
      const back = prior;
      prior = undefined;
      // The frame goes back only when nothing else moved the stage meanwhile.
      if (back !== undefined && state.frame.value === moved && state.document.value === document && state.revision.value === revision && shell.current.value === store) {
        setCurrentFrame(store, back);
      }
      moved = undefined;
    },
  };
}
