// Serves the open symbol edit session: the symbol workspace for sessions
// opened with "Edit", "Edit timeline" or "Edit symbol in stage context" that
// did not go into in-place editing, the symbol timeline editor for other
// sessions that edit a timeline, and the symbol artwork editor as a dialog
// otherwise. All are loaded on demand; cancelling a load drops the session.
import { useEffect, useMemo, useState } from 'preact/hooks';
import { defaultWorkspaceSizes } from './panelLayout';
import { Divider } from './PropertiesSidebar';
import { provideWorkspaceSave } from './projectFiles';
import type { ComponentType } from 'preact';
import { SymbolArtworkModel } from '../symbols/symbolArtworkModel';
import type { SymbolEditSession } from '../symbols/symbolSession';
import { Dialog } from './dialogs';
import type { ShellState } from './shellState';
import { artworkCallbacks, simplifySource, timelineCallbacks, workspaceCallbacks } from './symbolSessions';
import { SymbolTimelineLoader } from './SymbolTimelineLoader';
import { shellShapeTools } from './stageTools';
import type { SymbolArtworkEditorProps, SharedDrawing } from './SymbolArtworkEditor';
import type { SymbolWorkspaceProps } from './SymbolWorkspace';
import { sceneCatalogOf } from '../document/scenes';
import './symbolWorkspace.css';

type Loaded<P> = { component: ComponentType<P> } | { error: string } | null;

function useLoaded<P>(load: () => Promise<ComponentType<P>>): Loaded<P> {
  const [loaded, setLoaded] = useState<Loaded<P>>(null);
  useEffect(() => {
    let live = true;
    load().then(
      (component) => live && setLoaded({ component }),
      (error: unknown) => live && setLoaded({ error: error instanceof Error ? error.message : String(error) }),
    );
    return () => {
      live = false;
    };
  }, []);
  return loaded;
}

/** The drawing settings the symbol editors share with the main editor: paint, line width, the user's brush preferences and options, and the Pen's options with the snap settings. */
export function sharedDrawing(shell: ShellState): SharedDrawing {
  return {
    fill: shell.tools.fill,
    stroke: shell.tools.stroke,
    lineWidth: shell.tools.shapeStrokeWidth,
    brush: { preferences: () => shell.preferences.value, options: shellShapeTools(shell).brush },
    pen: { options: shellShapeTools(shell).pen, snap: () => ({ objects: shell.preferences.value.snapObjects, distance: shell.view.value.snapDistance, increment: shell.view.value.angleIncrement }) },
  };
}

function sceneName(shell: ShellState): string {
  const document = shell.current.value.state.document.value;
  const catalog = document.scenes ? sceneCatalogOf(document) : undefined;
  return catalog?.entries.find((entry) => entry.id === catalog.activeId)?.name ?? 'Scene 1';
}

/** The symbol timeline's height limits: the main timeline's minimum, and at most 600 pixels or what the window leaves. */
const TIMELINE_MIN = 130;
const TIMELINE_MAX = 600;
const WINDOW_RESERVE = 240;

function WorkspaceHost({ shell, session }: { shell: ShellState; session: SymbolEditSession }) {
  const loaded = useLoaded<SymbolWorkspaceProps>(() => import('./SymbolWorkspace').then((module) => module.default));
  const [preview, setPreview] = useState<number | null>(null);
  const cancel = () => (shell.symbolSession.value = null);
  const host = useMemo(() => workspaceCallbacks(shell, session), [session]);
  if (loaded === null || 'error' in loaded) {
    return (
      <section class="symbol-workspace loading" aria-label="Symbol editing workspace">
        {loaded === null ? (
          <>
            <p role="status">Loading symbol workspace…</p>
            <button type="button" onClick={cancel}>Cancel symbol loading</button>
          </>
        ) : (
          <>
            <p class="feedback error" role="alert">Could not open symbol workspace: {loaded.error}</p>
            <button type="button" onClick={cancel}>Close symbol workspace</button>
          </>
        )}
      </section>
    );
  }
  const Workspace = loaded.component;
  const document = shell.current.value.state.document.value;
  const timelineMax = Math.max(TIMELINE_MIN, Math.min(TIMELINE_MAX, globalThis.innerHeight - WINDOW_RESERVE));
  const stored = shell.layout.value.sizes?.timeline ?? defaultWorkspaceSizes.timeline;
  const timelineHeight = Math.round(Math.min(timelineMax, Math.max(TIMELINE_MIN, preview ?? stored)));
  return (
    <Workspace
      bindSave={(save) => provideWorkspaceSave(shell, save)}
      timelineHeight={timelineHeight}
      timelineResizer={
        <Divider
          shell={shell}
          name="timeline"
          label="Resize symbol timeline"
          controls="symbol-timeline-panel"
          orientation="horizontal"
          reversed
          min={TIMELINE_MIN}
          max={timelineMax}
          value={timelineHeight}
          fallback={defaultWorkspaceSizes.timeline}
          allowed
          onPreview={setPreview}
        />
      }
      session={session}
      sceneName={sceneName(shell)}
      readFolder={() => shell.current.value.state.folder.value}
      host={host}
      symbols={document.symbols ?? []}
      assets={document.assets}
      drawing={sharedDrawing(shell)}
      shortcuts={shell.shortcuts.value}
      fps={document.fps}
      simplifySource={() => simplifySource(shell)}
      navigation={shell.preferences.value}
    />
  );
}

function ArtworkDialog({ shell, session }: { shell: ShellState; session: SymbolEditSession }) {
  const loaded = useLoaded<SymbolArtworkEditorProps>(() => import('./SymbolArtworkEditor').then((module) => module.SymbolArtworkEditor));
  const callbacks = useMemo(() => artworkCallbacks(shell, session), [session]);
  const model = useMemo(() => new SymbolArtworkModel({ ...callbacks, navigate: undefined }, session.definition), [session]);
  const cancel = () => callbacks.cancel();
  if (loaded === null || 'error' in loaded) {
    return (
      <Dialog kind="symbol-loading" title="Loading symbol tools" onClose={cancel}>
        {loaded === null ? (
          <p role="status">Loading symbol tools…</p>
        ) : (
          <p class="feedback error" role="alert">Could not load symbol tools. Close this dialog, save your work, then reload and try again.</p>
        )}
        <button type="button" onClick={cancel}>Cancel symbol loading</button>
      </Dialog>
    );
  }
  const Editor = loaded.component;
  const document = shell.current.value.state.document.value;
  return (
    <Dialog kind="symbol-artwork" title={`Symbol: ${session.definition.name}`} onClose={cancel} refuseClose={false}>
      <Editor
        model={model}
        context={session.context}
        symbols={document.symbols ?? []}
        assets={document.assets}
        drawing={sharedDrawing(shell)}
        embedded={false}
        stageCamera={session.stageCamera}
        navigation={shell.preferences.value}
        onApply={() => model.publish()}
        onCancel={cancel}
      />
    </Dialog>
  );
}

function TimelineDialog({ shell, session }: { shell: ShellState; session: SymbolEditSession }) {
  const callbacks = useMemo(() => timelineCallbacks(shell, session), [session]);
  const state = shell.current.value.state;
  const document = state.document.value;
  return (
    <SymbolTimelineLoader
      definition={session.definition}
      symbols={document.symbols ?? []}
      assets={document.assets}
      fps={document.fps}
      validate={callbacks.validate}
      apply={callbacks.apply}
      cancel={callbacks.cancel}
      navigate={callbacks.navigate}
      stageSimplify={callbacks.stageSimplify}
      returnTo={callbacks.returnTo}
      returnName={callbacks.returnName}
      location={session.location}
      context={session.context}
      hierarchyOwner={`${state.revision.value}`}
      readSourceProject={() => ({ project: state.document.value, revision: state.revision.value })}
      readFolder={() => state.folder.value}
      drawing={sharedDrawing(shell)}
    />
  );
}

/** The editor of the open session, if any. */
export function SymbolSessionView({ shell }: { shell: ShellState }) {
  const session = shell.symbolSession.value;
  if (!session || shell.mode.session('symbolInPlace').value) return null;
  if (session.workspace) return <WorkspaceHost key={sessionKey(session)} shell={shell} session={session} />;
  if (session.timeline) return <TimelineDialog key={sessionKey(session)} shell={shell} session={session} />;
  return <ArtworkDialog key={sessionKey(session)} shell={shell} session={session} />;
}

const keys = new WeakMap<SymbolEditSession, number>();
let counter = 0;
function sessionKey(session: SymbolEditSession): number {
  let key = keys.get(session);
  if (key === undefined) keys.set(session, (key = ++counter));
  return key;
}
