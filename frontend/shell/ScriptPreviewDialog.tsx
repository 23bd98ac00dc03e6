// Control > "Preview saved scripts…": the script preview panel over a deep
// copy of the open document, taken when the dialog opens. The panel proves
// before every step that it is still open and that the saved sources are
// still the ones it copied; closing or reopening it ends what still runs.
import { useEffect, useRef } from 'preact/hooks';
import { cloneJson } from '../base/plainData';
import type { ProgramSource, ProgramTimeline } from '../scripting/compileClient';
import { ScriptPreviewPanel } from '../scripting/ScriptPreviewPanel';
import { Dialog } from './dialogs';
import { projectWavReader } from './projectWavReader';
import './scriptEditor.css';
import type { ShellState } from './shellState';

let opened = 0;

function captureDocument(shell: ShellState) {
  const store = shell.current.value;
  const document = store.state.document.value;
  const artwork = cloneJson(document);
  const config: ProgramTimeline = { duration: artwork.duration, fps: artwork.fps, seed: 0 };
  if (artwork.frameLabels && artwork.frameLabels.length > 0) config.frameLabels = artwork.frameLabels.map(({ frame, name }) => ({ frame, name }));
  const sources: ProgramSource[] = (artwork.frameScripts ?? []).map(({ frame, source }) => ({ frame, source })).sort((a, b) => a.frame - b.frame);
  return { store, document, artwork, config, sources, folder: store.state.folder.value, generation: ++opened };
}

export function ScriptPreviewDialog({ shell, onClose }: { shell: ShellState; onClose: () => void }) {
  const captured = useRef(captureDocument(shell)).current;
  const open = useRef(true);
  useEffect(
    () => () => {
      open.current = false;
    },
    [],
  );

  const validate = () => {
    if (!open.current || opened !== captured.generation) throw new Error('Scene script preview closed or changed.');
    const store = shell.current.value;
    const document = store.state.document.value;
    if (store !== captured.store || document !== captured.document) throw new Error('Saved sources changed. Close and reopen this panel.');
  };

  const openSource = (frame: number, location?: { line: number; column: number }) => {
    validate();
    const source = captured.sources.find((entry) => entry.frame === frame)?.source;
    shell.dialog.value = null;
    shell.scriptEditor.openFrameScript(frame, location && source !== undefined ? { ...location, source } : null);
  };

  /** Project WAVs through the audio store of the folder the document had when the panel opened. */
  const loadScriptSound = projectWavReader(captured.folder, () => shell.current.value.state.folder.value);

  return (
    <Dialog kind="script-preview-dialog script-preview" title="Preview saved scripts" closeLabel="Close script preview" focus=".script-preview-prepare" onClose={onClose}>
      <ScriptPreviewPanel artwork={captured.artwork} config={captured.config} sources={captured.sources} validate={validate} openSource={openSource} loadScriptSound={loadScriptSound} />
    </Dialog>
  );
}
