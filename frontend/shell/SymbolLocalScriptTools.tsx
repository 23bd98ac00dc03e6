// The local script tools of the symbol timeline editor: "Edit local frame
// source" opens the frame source editor on the current frame's script of the
// draft, and "Inspect local timeline scripts" captures the draft's scripts,
// lists them, checks them with the compiler and runs them in the script
// preview panel against the symbol's own timeline and artwork. Saved text
// becomes one local undo step of the draft; nothing reaches the document
// until the symbol timeline is applied.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { Ref } from 'preact';
import type { Project } from '../document/records';
import { FrameSourceEditor, type FrameSourceEditorHandle, type SourceLocation } from '../scripting/FrameSourceEditor';
import type { ProgramDiagnostic } from '../scripting/compileClient';
import { ScriptPreviewPanel, type SymbolPreviewScope } from '../scripting/ScriptPreviewPanel';
import type { ScriptPreview } from '../scripting/scriptPreview';
import type { ScriptWavReader } from '../scripting/scriptPreviewSound';
import { createSymbolArtworkProvider, queryArtwork, renderSymbolArtwork } from '../symbols/symbolArtworkProvider';
import { APPLIED, LocalFrameSourceTool, localScriptToolsDisabled, otherScriptFrames, type LocalSaveMode, type LocalSourceEditor, type LocalToolState, type LocalToolsRule } from '../symbols/localFrameSource';
import { LocalScriptInspectorTool, prepareSymbolArtwork, type SymbolPose, type SymbolProgramCapture } from '../symbols/symbolProgram';
import type { SymbolTimelineDraft } from '../symbols/symbolTimelineDraft';
import { projectWavReader } from './projectWavReader';
import { symbolScriptServices } from './symbolScriptServices';

/** What the symbol timeline dialog lends its local script tools. */
export interface LocalScriptHost {
  draft: SymbolTimelineDraft;
  readSourceProject(): { project: Project; revision: number };
  readState(): LocalToolState;
  stopPlayback(): void;
  /** The project's folder, whose audio store scripted sound reads; none when the project is not in a folder. */
  readFolder?(): string | null;
}

/** The tools as the dialog drives them: the grid's "Script…" and Apply's wait for unsaved local text. */
export interface LocalScriptToolsHandle {
  openSource(frame: number, createScript: boolean): void;
  /** The notice that holds Apply back while the source editor keeps unsaved text, else "". */
  unsavedNotice(): string;
}

interface OpenSource {
  frame: number;
  text: string;
  saved: string;
  selection: SourceLocation | null;
  editor: LocalSourceEditor;
  /** Counts openings, so that every opening builds a fresh editor. */
  key: number;
}

interface Inspection {
  capture: SymbolProgramCapture<ScriptPreview>;
  /** The symbol's artwork as a document, and the panel's preparation, drawing and hit queries over the capture. */
  artwork: Project;
  scope: SymbolPreviewScope;
  /** Reads the project's WAVs for scripted sound, when the project is in a folder. */
  loadScriptSound?: ScriptWavReader;
  running: AbortController | null;
  status: string;
  diagnostics: ProgramDiagnostic[];
}

/** The symbol's own name of a target that a query namespaced as [namespace, value]. */
function localToken(namespace: string, named: string): string {
  try {
    const pair: unknown = JSON.parse(named);
    if (Array.isArray(pair) && pair.length === 2 && pair[0] === namespace && typeof pair[1] === 'string') return pair[1];
  } catch {
    // not namespaced
  }
  return named;
}

/** The preview panel's symbol scope over a capture: its preparation, and its artwork provider's drawing and queries. */
function symbolScope(capture: SymbolProgramCapture<ScriptPreview>): SymbolPreviewScope {
  const provider = createSymbolArtworkProvider(capture);
  return {
    prepare: async (signal, allowSound) => {
      const { diagnostics, preview } = await capture.prepare({}, { signal, allowSound });
      return { diagnostics: diagnostics as ProgramDiagnostic[], preview };
    },
    draw: async (poses, { buttonState, ...inputs }, signal) => {
      const shown: SymbolPose[] = poses.map((pose) => ({ ...pose }));
      // The panel's press state holds the namespaced targets of its queries; the drawing names the instance itself.
      if (buttonState) shown[shown.length - 1].buttonState = { ...buttonState, instanceId: localToken(capture.namespace, buttonState.instanceId) };
      const image = await renderSymbolArtwork(provider, shown, { signal, ...inputs });
      return { png: image.png, image };
    },
    query: (image, points, signal) => queryArtwork(provider, image, points, { signal }),
  };
}
const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function SymbolLocalScriptTools(props: {
  rule: Omit<LocalToolsRule, 'scripting' | 'toolOpen'>;
  host: LocalScriptHost;
  /** Opens the source editor on this frame at once, creating its script when it has none. */
  initialFrame?: number;
  handle?: Ref<LocalScriptToolsHandle | null>;
}) {
  const { host } = props;
  const [tool] = useState(() => new LocalFrameSourceTool(host));
  const [inspector] = useState(
    () => new LocalScriptInspectorTool({ ...host, prepareToOpen: () => (closeSourceNow(), host.stopPlayback()) }),
  );
  const [source, setSource] = useState<OpenSource | null>(null);
  const [inspection, setInspection] = useState<Inspection | null>(null);
  const [alert, setAlert] = useState('');
  const [unsaved, setUnsaved] = useState(false);
  const frameEditor = useRef<FrameSourceEditorHandle | null>(null);
  const openings = useRef(0);
  const liveText = useRef('');
  const draft = host.draft.draft.value;
  const view = host.draft.view.value;

  const closeSourceNow = () => {
    tool.close();
    setSource(null);
    setUnsaved(false);
  };

  const closeInspector = () => {
    inspection?.running?.abort();
    inspector.close();
    setInspection(null);
  };

  const openSource = (frame: number, createScript: boolean, selection: SourceLocation | null = null) => {
    setAlert('');
    closeInspector();
    host.stopPlayback();
    try {
      if (host.draft.view.peek().frame !== frame) host.draft.setView({ frame });
      const editor: LocalSourceEditor = { text: () => liveText.current };
      const text = tool.openSource(editor, createScript);
      liveText.current = text;
      setUnsaved(false);
      setSource({ frame, text, saved: text, selection: selection && selection.source === text ? selection : null, editor, key: ++openings.current });
    } catch (error) {
      closeSourceNow();
      setAlert(messageOf(error));
    }
  };

  /** Flushes the open editor; answers whether it may close or switch. */
  const flushSource = async (): Promise<boolean> => {
    if (!source) return true;
    const saved = (await frameEditor.current?.flush()) ?? true;
    const notice = tool.requestClose(() => !saved);
    if (notice !== '') {
      setUnsaved(true);
      setAlert(notice);
      return false;
    }
    return true;
  };

  const switchSource = async (frame: number, selection: SourceLocation | null = null) => {
    if (await flushSource()) openSource(frame, false, selection);
  };

  const save = (mode: LocalSaveMode, text?: string) => {
    if (!source) throw new Error('Local source editor closed.');
    let notice = tool.save(mode, source.editor, text);
    // Leaving the code editor for the Apply button already saved the text; Apply still confirms it.
    if (mode === 'apply' && notice === '' && text !== source.saved) notice = APPLIED;
    if (mode !== 'persist') {
      setSource(null);
      setUnsaved(false);
      setAlert(notice);
    }
  };

  const openInspector = async () => {
    setAlert('');
    if (!(await flushSource())) return;
    try {
      const capture = inspector.openInspector(symbolScriptServices);
      const artwork = prepareSymbolArtwork(capture, [{ frame: 0, tick: 0 }]);
      setSource(null);
      const loadScriptSound = host.readFolder ? projectWavReader(host.readFolder(), host.readFolder) : undefined;
      setInspection({ capture, artwork, scope: symbolScope(capture), loadScriptSound, running: null, status: '', diagnostics: [] });
    } catch (error) {
      setAlert(messageOf(error));
    }
  };

  const checkScripts = async () => {
    if (!inspection) return;
    if (inspection.running) {
      inspection.running.abort();
      setInspection({ ...inspection, running: null, status: 'Local script check cancelled.' });
      return;
    }
    const running = new AbortController();
    const { capture } = inspection;
    setInspection({ ...inspection, running, status: 'Checking local timeline scripts…', diagnostics: [] });
    try {
      const { compileScriptProgram } = await import('../scripting/compileClient');
      const result = await compileScriptProgram({ ...capture.config }, capture.sources, { signal: running.signal });
      if (running.signal.aborted) return;
      const status =
        result.diagnostics.length > 0
          ? `${result.diagnostics.length} diagnostics. Checked ${result.checkedFrames} of ${result.totalFrames} local bodies.`
          : `All ${result.totalFrames} local bodies passed. Source was not executed.`;
      setInspection((now) => (now?.capture === capture ? { ...now, running: null, status, diagnostics: result.diagnostics } : now));
    } catch (error) {
      if (running.signal.aborted) return;
      setInspection((now) => (now?.capture === capture ? { ...now, running: null, status: messageOf(error) } : now));
    }
  };

  /** The inspector's request to open a frame's source, at a diagnostic when one is given. */
  const openFromInspector = (frame: number, location?: { line: number; column: number }) => {
    try {
      const local = inspector.sourceRequestFrame(frame);
      const text = inspection?.capture.sources.find((entry) => entry.frame === local)?.source;
      openSource(local, false, location && text !== undefined ? { line: location.line, column: location.column, source: text } : null);
    } catch (error) {
      setAlert(messageOf(error));
    }
  };

  // A change of the draft or the context closes the inspector with its message.
  useEffect(() => {
    if (inspection && !inspector.checkContext()) {
      inspection.running?.abort();
      setInspection(null);
      setAlert(inspector.closedWith);
    }
  });

  useEffect(() => {
    if (props.initialFrame !== undefined) openSource(props.initialFrame, true);
    return () => {
      tool.close();
      inspector.close();
    };
  }, []);

  if (props.handle) {
    (props.handle as { current: LocalScriptToolsHandle | null }).current = {
      openSource: (frame, createScript) => void flushSource().then((ready) => ready && openSource(frame, createScript)),
      unsavedNotice: () => (unsaved ? 'Frame changes still need to be saved. Retry or discard this draft.' : ''),
    };
  }

  const disabled = localScriptToolsDisabled({ ...props.rule, scripting: true, toolOpen: source !== null || inspection !== null });
  const others = source ? otherScriptFrames(draft, source.frame) : [];
  return (
    <div class="symbol-local-scripts">
      <div class="symbol-tools-row">
        <button type="button" disabled={disabled} onClick={() => openSource(view.frame, false)}>
          Edit local frame source
        </button>
        <button type="button" disabled={disabled} onClick={() => void openInspector()}>
          Inspect local timeline scripts
        </button>
      </div>
      {alert ? (
        <p class="hint" role="alert">
          {alert}
        </p>
      ) : null}
      {source && (
        <section class="symbol-local-source" aria-label="Local frame source">
          {others.length > 0 && (
            <div class="symbol-tools-row" role="group" aria-label="Other local frame scripts">
              {others.map((number) => (
                <button key={number} type="button" onClick={() => void switchSource(number - 1)}>
                  Frame {number}
                </button>
              ))}
            </div>
          )}
          <FrameSourceEditor
            key={source.key}
            handle={frameEditor}
            scope="symbol"
            source={source.text}
            onSource={(text) => {
              liveText.current = text;
              setSource((now) => (now ? { ...now, text } : now));
            }}
            frameNumber={source.frame + 1}
            savedSource={source.saved}
            selection={source.selection}
            persist={(text) => save('persist', text)}
            apply={(text) => save('apply', text)}
            remove={() => save('remove')}
          />
          <div class="symbol-tools-row">
            <button
              type="button"
              onClick={() =>
                void flushSource().then((ready) => {
                  if (!ready) return;
                  closeSourceNow();
                  setAlert('');
                })
              }
            >
              Close local source editor
            </button>
            {unsaved && (
              <button
                type="button"
                onClick={() => {
                  tool.discard();
                  closeSourceNow();
                  setAlert('');
                }}
              >
                Discard local frame draft
              </button>
            )}
          </div>
        </section>
      )}
      {inspection && (
        <section class="symbol-local-inspector" aria-label="Local timeline scripts">
          <h3>Local timeline scripts</h3>
          {inspection.capture.sources.length === 0 ? (
            <p class="note">No frame of this symbol has a script. Use “Edit local frame source” or “Script…” on a frame to add one.</p>
          ) : (
            <ul class="symbol-local-script-list">
              {inspection.capture.sources.map((entry) => (
                <li key={entry.frame}>
                  <button type="button" onClick={() => openFromInspector(entry.frame)}>
                    {`Frame ${entry.frame + 1}`}
                  </button>
                  <code>{entry.source.split('\n', 1)[0]}</code>
                </li>
              ))}
            </ul>
          )}
          <div class="symbol-tools-row">
            <button type="button" disabled={inspection.capture.sources.length === 0} onClick={() => void checkScripts()}>
              {inspection.running ? 'Cancel local script check' : 'Check local timeline scripts'}
            </button>
            <button type="button" onClick={closeInspector}>
              Close local script inspector
            </button>
          </div>
          <p class="note">Checks and runs the scripts of this draft as captured when the inspector opened.</p>
          <p role="status">{inspection.status}</p>
          {inspection.diagnostics.length > 0 && (
            <ul class="frame-check-diagnostics">
              {inspection.diagnostics.map((diagnostic, index) => (
                <li key={index}>
                  <button type="button" onClick={() => openFromInspector(diagnostic.frame, diagnostic)}>
                    {`Frame ${diagnostic.frame + 1}, line ${diagnostic.line}, column ${diagnostic.column}: ${diagnostic.message}`}
                  </button>
                </li>
              ))}
            </ul>
          )}
          <ScriptPreviewPanel
            key={inspection.capture.namespace}
            artwork={inspection.artwork}
            config={{ ...inspection.capture.config }}
            sources={inspection.capture.sources.map((entry) => ({ ...entry }))}
            validate={() => inspection.capture.assertCurrent()}
            openSource={(frame, location) => openFromInspector(frame, location)}
            loadScriptSound={inspection.loadScriptSound}
            symbol={inspection.scope}
          />
        </section>
      )}
    </div>
  );
}
