// "Check saved frame sources": compiles every saved frame script of the
// current timeline, captured when the dialog opened, and lists what the
// compiler found. Drafts that were not applied are not part of the check.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { ProgramDiagnostic, ProgramSource, ProgramTimeline } from '../scripting/compileClient';
import { Dialog } from './dialogs';
import type { ShellState } from './shellState';

const sameJson = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

export function ProgramCheckDialog({ shell, onClose }: { shell: ShellState; onClose: () => void }) {
  const store = shell.current.value;
  const captured = useRef(
    (() => {
      const document = store.state.document.value;
      const timeline: ProgramTimeline = { duration: document.duration, fps: document.fps, seed: 0 };
      if (document.frameLabels) timeline.frameLabels = document.frameLabels.map(({ frame, name }) => ({ frame, name }));
      const sources: ProgramSource[] = (document.frameScripts ?? []).map(({ frame, source }) => ({ frame, source }));
      return { document, timeline, sources };
    })(),
  ).current;
  const run = useRef<AbortController | null>(null);
  const [running, setRunning] = useState(false);
  const [status, setStatus] = useState('');
  const [diagnostics, setDiagnostics] = useState<ProgramDiagnostic[]>([]);
  useEffect(() => () => run.current?.abort(), []);

  const start = async () => {
    if (run.current) {
      run.current.abort();
      run.current = null;
      setRunning(false);
      setStatus('Program check cancelled.');
      return;
    }
    const controller = new AbortController();
    run.current = controller;
    setRunning(true);
    setDiagnostics([]);
    setStatus('Checking saved frame sources…');
    try {
      const { compileScriptProgram } = await import('../scripting/compileClient');
      const result = await compileScriptProgram(captured.timeline, captured.sources, { signal: controller.signal });
      if (run.current !== controller) return;
      setDiagnostics(result.diagnostics);
      setStatus(
        result.diagnostics.length > 0
          ? `${result.diagnostics.length} diagnostics. Checked ${result.checkedFrames} of ${result.totalFrames} saved bodies.`
          : `All ${result.totalFrames} saved bodies passed. Source was not executed.`,
      );
    } catch (error) {
      if (run.current !== controller) return;
      setStatus(error instanceof Error && error.message ? error.message : 'Program check failed.');
    } finally {
      if (run.current === controller) {
        run.current = null;
        setRunning(false);
      }
    }
  };

  const open = (diagnostic: ProgramDiagnostic) => {
    try {
      const document = shell.current.value.state.document.value;
      const unchanged =
        shell.current.value === store &&
        document.id === captured.document.id &&
        document.duration === captured.document.duration &&
        document.fps === captured.document.fps &&
        sameJson(document.frameScripts ?? [], captured.document.frameScripts ?? []) &&
        sameJson(document.frameLabels ?? [], captured.document.frameLabels ?? []);
      if (!unchanged) {
        setStatus('Saved sources changed. Close and reopen this panel.');
        return;
      }
      const source = captured.sources.find((entry) => entry.frame === diagnostic.frame)?.source;
      if (source === undefined) throw new Error('Source changed.');
      shell.dialog.value = null;
      shell.scriptEditor.openFrameScript(diagnostic.frame, { line: diagnostic.line, column: diagnostic.column, source });
    } catch (error) {
      setStatus(error instanceof Error && error.message ? error.message : 'Source changed.');
    }
  };

  return (
    <Dialog kind="script-preview-dialog" title="Check saved frame sources" closeLabel="Close dialog" focus=".program-check-run" onClose={onClose}>
      <p>
        {`Checks the ${captured.sources.length} saved main-frame bodies captured when this panel opened. Unapplied drafts are not included. This does not execute scripts.`}
      </p>
      <button type="button" class="program-check-run" onClick={() => void start()}>
        {running ? 'Cancel program check' : 'Check all saved sources'}
      </button>
      <p class="program-check-status" role="status">{status}</p>
      {diagnostics.length > 0 && (
        <ul class="program-check-diagnostics">
          {diagnostics.map((diagnostic, index) => (
            <li key={index}>
              <button type="button" onClick={() => open(diagnostic)}>
                {`Frame ${diagnostic.frame + 1}, line ${diagnostic.line}, column ${diagnostic.column}: ${diagnostic.message}`}
              </button>
            </li>
          ))}
        </ul>
      )}
    </Dialog>
  );
}
