// The editor shell: menu bar, document tabs, error line, the tools column,
// the stage, the properties sidebar, the timeline and the status bar, with
// the dialogs and context menu on top. This is the frame the editor's
// panels, tools and documents are mounted into.
import { cancelRememberedBake } from '../presentation/rememberedBake';
import { TextPanelRegistration } from './TextPanel';
import { useComputed } from '@preact/signals';
import { createContext, render, type ComponentChildren } from 'preact';
import { useContext, useEffect, useRef, useState } from 'preact/hooks';
import { clearNotice } from '../document/editorView';
import { ColorPanel } from './ColorPanel';
import { ContextMenu } from './ContextMenu';
import { nextUpdateTick } from './dialogs';
import { CanvasResizeLayer, DocumentSettingsRegistration } from './DocumentSettingsPanel';
import type { EditorPreferences } from './editorPreferences';
import { handleEditorKeyDown } from './keyHandler';
import { installClipboardEvents } from './clipboardCommands';
import { installBusyControlFocus, installDropDownFocusReturn } from './editorFocus';
import { InstancePanelRegistration } from './InstancePanel';
import { LibraryPanelRegistration } from './LibraryPanelRegistration';
import { applePlatform, MenuBar } from './MenuBar';
import { computeWorkspaceSizes, defaultWorkspaceSizes } from './panelLayout';
import { RecoveryNotice } from './ProjectDialogs';
import { installProjectFiles, projectFiles, requestCloseTab, switchDocumentTab } from './projectFiles';
import { SceneButton } from './ScenesDialog';
import { StageViewport, StageZoomControls } from './StageViewport';
import { StagePathNote } from './StagePathNote';
import { shellPlayback } from './playback';
import { BrushToolOptions } from '../tools/BrushToolOptions';
import { shellStageView } from './DocumentSettingsPanel';
import { DrawingModeSelector } from '../tools/DrawingModeSelector';
import { ShapeToolOptions } from '../tools/ShapeToolOptions';
import { SelectionToolOptions } from '../selection/SelectionToolOptions';
import { chooseSelectionLayers, shellSelectionTool } from './stageSelection';
import { SimplifyArtworkButton, simplifyHasSubject, SubselectionOptions } from '../selection/SubselectionOptions';
import { shellSubselectionSettings } from './subselection';
import { PaintToolOptions } from '../tools/PaintToolOptions';
import { ToolsPanel } from '../tools/ToolsPanel';
import { installStageTextPainter } from '../text/stageTextPainter';
import { installProjectFontRegistration } from './projectFontRegistration';
import { installDrawingWaitReach, shellPenTool, shellShapeTools, shellStageTools } from './stageTools';
import { toolRow, toolCommandId } from '../tools/toolTable';
import { LayerPanelRegistration } from './LayerPanel';
import { SharedEndpointRegistration } from './SharedEndpointPanel';
import { MotionPanelRegistration } from './MotionPanel';
import { installLiveCurveControls, installSampledStage, LiveCurveSectionRegistration, liveCurveSectionShown } from './sampledStageControls';
import { sharedEndpointShown } from '../timeline/sharedEndpointCommands';
import { DrawingDefaultsRegistration, SelectionPanelsRegistration } from './SelectionPanels';
import { DRAWING_TOOL_IDS } from '../tools/toolTable';
import { TimelinePanel } from './TimelinePanel';
import { FloatingScriptSurface, ScriptDockTabs } from './ScriptEditorPlacement';
import { installLiveMovie } from './liveCommandHost';
import { multiFramePanelShown, MultiFramePanelRegistration } from './MultiFramePanel';
import { LiveStageStatus } from '../live-motion/LiveStageStatus';
import { Divider, PropertiesSidebar, usePropertyPanel } from './PropertiesSidebar';
import { editorBusy, persistShellSettings, createShellState, savedStateText, working, type ShellState } from './shellState';
import { commandShortcutText } from './shortcuts';
import { desktopHost } from '../host/hostBridge';
import { installWindowCloseGuard } from './windowClose';
import { SymbolSessionView } from './SymbolSessionView';
import { editSelectedInstanceInPlace, installSymbolSessions } from './symbolSessions';
import { installSymbolScopes, SymbolScopeBar } from './symbolScope';
import './tokens.css';
import './menuBar.css';
import './editorShell.css';
import { editorBusyExclusion, panelResizeExclusion } from './editorMode';
import { heldControlReason, REASON_NOTHING_SELECTED } from './commandReasons';

/** The current preferences for the editor's components ("editor preferences"). */
export const EditorPreferencesContext = createContext<EditorPreferences | null>(null);
export const ShellContext = createContext<ShellState | null>(null);

export function useShell(): ShellState {
  const shell = useContext(ShellContext);
  if (!shell) throw new Error('The editor shell is not mounted.');
  return shell;
}

/**
 * The dialogs and screens over the editor. Their code is not needed for the
 * editor's first screen: it loads once the editor is shown (loadAfter; at
 * once without it), while the user looks at the startup screen's "Open
 * editor", and a dialog asked for before it arrives shows when it does.
 */
function LazyShellDialogs({ shell, loadAfter }: { shell: ShellState; loadAfter?: Promise<void> }) {
  const [Dialogs, setDialogs] = useState<typeof import('./ShellDialogs').ShellDialogs | null>(null);
  useEffect(() => {
    let mounted = true;
    Promise.resolve(loadAfter).then(() => import('./ShellDialogs')).then(
      (module) => mounted && setDialogs(() => module.ShellDialogs),
      (error) => console.error('Unable to load the editor dialogs', error),
    );
    return () => {
      mounted = false;
    };
  }, []);
  return Dialogs ? <Dialogs shell={shell} /> : null;
}

function DocumentTabs({ shell }: { shell: ShellState }) {
  const busy = editorBusy(shell);
  const current = shell.current.value;
  return (
    <div class="document-bar">
      <nav class="document-tab-list" aria-label="Open documents">
        {shell.tabs.value.map((tab, index) => {
          const name = tab.state.document.value.name;
          const isCurrent = tab === current;
          return (
            <div key={index} class={isCurrent ? 'document-tab-item current' : 'document-tab-item'}>
              <button
                type="button"
                class="document-tab"
                aria-current={isCurrent ? 'page' : undefined}
                aria-label={`Switch to ${name}`}
                disabled={busy && !isCurrent}
                onClick={() => switchDocumentTab(shell, tab)}
              >
                <span class="file-dot" aria-hidden="true" />
                <span class="tab-name">{name}{tab.state.dirty.value ? ' •' : ''}</span>
                <span class="tab-type">.tvn</span>
              </button>
              <button
                type="button"
                class="document-close"
                aria-label={`Close ${name}`}
                title={`Close ${name}`}
                disabled={busy}
                onClick={(event) => requestCloseTab(shell, tab, event.currentTarget)}
              >
                ×
              </button>
            </div>
          );
        })}
      </nav>
      <SavedState shell={shell} />
    </div>
  );
}

/** The saved state beside the tabs; while a project opens, its name and how many of its files have been read. */
function SavedState({ shell }: { shell: ShellState }) {
  const current = shell.current.value;
  const opening = projectFiles(shell).opening.value;
  if (opening === null || current.state.busy.value !== 'open') return <span class="saved-state">{savedStateText(current)}</span>;
  const label = `Opening ${opening.name ?? 'project'}…`;
  return (
    <span class="saved-state opening" role="status">
      {label}
      <progress max={opening.total} value={opening.done} aria-label={label} />
    </span>
  );
}

function ColorPanelRegistration({ shell }: { shell: ShellState }) {
  usePropertyPanel('color', { heading: 'COLOR', blocked: null, render: () => <ColorPanel shell={shell} /> });
  return null;
}

/**
 * The Subselection tool's options and the Simplify artwork button, blocked
 * while the editor is busy: only they follow the busy state (dialogs
 * opening and closing), not the workspace around them.
 */
function SubselectionControls({ shell }: { shell: ShellState }) {
  const held = editorBusy(shell) || shell.current.value.state.gesture.value ? heldControlReason(shell, editorBusyExclusion) : null;
  return (
    <>
      <SubselectionOptions
        tool={shell.tools.tool.value}
        store={shell.current.value}
        settings={shellSubselectionSettings(shell)}
        held={held}
        chooseSubselection={() => shellStageTools(shell).chooseTool('subselect')}
        continuePath={(shape, index) => void shellPenTool(shell).continuePenPath(shape, index)}
      />
      <SimplifyArtworkButton
        store={shell.current.value}
        held={held ?? (simplifyHasSubject(shell.current.value) ? null : REASON_NOTHING_SELECTED)}
      />
    </>
  );
}

function Workspace({ shell }: { shell: ShellState }) {
  const area = useRef<HTMLDivElement>(null);
  const [measured, setMeasured] = useState({ width: 1440, height: 800 });
  const [preview, setPreview] = useState<{ name: 'tools' | 'inspector' | 'timeline'; value: number } | null>(null);
  useEffect(() => {
    const element = area.current!;
    const observer = new ResizeObserver(() => setMeasured({ width: element.clientWidth, height: element.clientHeight }));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  const layout = shell.layout.value;
  const collapsed = layout.sidebarVisible && layout.sidebarCollapsed === true;
  const sidebarTakesWidth = layout.sidebarVisible && !collapsed;
  const stored = { ...layout.sizes, ...(preview ? { [preview.name]: preview.value } : {}) };
  const sizes = computeWorkspaceSizes(stored, measured.width - (collapsed ? 36 : 0), measured.height, sidebarTakesWidth);
  const store = shell.current.value;
  const resizeAllowed = !shell.dividerDrag.value && !working(shell) && !store.state.gesture.value && !shell.mode.excludes(panelResizeExclusion).value;
  const writing = working(shell) && !shell.mode.drawingPending.value;
  const left = layout.sidebarDock === 'left';
  const previewOf = (name: 'tools' | 'inspector' | 'timeline') => (value: number | null) => setPreview(value === null ? null : { name, value });
  const toolsDivider = (
    <Divider shell={shell} name="tools" label="Resize drawing tools" controls="drawing-tools-panel" orientation="vertical" reversed={false}
      min={64} max={sizes.toolsMax} value={sizes.tools} fallback={defaultWorkspaceSizes.tools} allowed={resizeAllowed} onPreview={previewOf('tools')} />
  );
  const sidebarDivider = sidebarTakesWidth && (
    <Divider shell={shell} name="inspector" label="Resize properties sidebar" controls="properties-sidebar" orientation="vertical" reversed={!left}
      min={sizes.inspectorMin} max={sizes.inspectorMax} value={sizes.inspector} fallback={defaultWorkspaceSizes.inspector} allowed={resizeAllowed} onPreview={previewOf('inspector')} />
  );
  const sidebar = <PropertiesSidebar shell={shell} blocked={shell.mode.drawingShown.value} />;
  return (
    <div
      ref={area}
      class={left ? 'editor-workspace inspector-left' : 'editor-workspace'}
      inert={writing}
      style={{
        '--tools-width': `${sizes.tools}px`,
        '--inspector-width': `${sidebarTakesWidth ? sizes.inspector : collapsed ? 36 : 0}px`,
        '--timeline-height': `${sizes.timeline}px`,
        '--timeline-content-height': `${sizes.timelineContentHeight}px`,
      }}
    >
      <div class="workspace-row">
        <section id="drawing-tools-panel" class="drawing-tools-panel" aria-label="Drawing tools">
          <ToolsPanel
            tool={shell.tools.tool.value}
            queued={shell.mode.drawingShown.value}
            bindingText={(id) => commandShortcutText(shell.shortcuts.value, toolCommandId(id), applePlatform)}
            choose={(id) => shellStageTools(shell).chooseTool(id)}
            stageFree={() => !editorBusy(shell)}
          />
          <ShapeToolOptions
            tool={shell.tools.tool.value}
            tools={shell.tools}
            options={shellShapeTools(shell).options}
            removeCoveredStrokes={shell.preferences.value.removeCoveredStrokes}
            setRemoveCoveredStrokes={(on) => (shell.preferences.value = { ...shell.preferences.value, removeCoveredStrokes: on })}
          />
          {shell.tools.tool.value === 'brush' && (
            <BrushToolOptions
              options={shellShapeTools(shell).brush}
              preferences={shell.preferences.value}
              setPreferences={(change) => (shell.preferences.value = { ...shell.preferences.value, ...change })}
              zoom={shellStageView(shell).zoom.value}
            />
          )}
          <SelectionToolOptions
            tool={shell.tools.tool.value}
            selectionLayers={shell.mode.session('crossLayerSelection').value ? 'visible' : 'active'}
            gesture={shell.preferences.value.selectionGesture}
            setSelectionLayers={(layers) => void chooseSelectionLayers(shell, layers)}
            setGesture={(gesture) => (shell.preferences.value = { ...shell.preferences.value, selectionGesture: gesture })}
            lasso={shellSelectionTool(shell).lasso}
            polygonOpen={shellSelectionTool(shell).tool.drag.value?.kind === 'polygon'}
            finishPolygon={() => shellSelectionTool(shell).tool.finishPolygon()}
            cancelPolygon={() => shellSelectionTool(shell).tool.cancelPolygon()}
          />
          <SubselectionControls shell={shell} />
          <PaintToolOptions tool={shell.tools.tool.value} options={shellShapeTools(shell).paint} pen={shellShapeTools(shell).pen} />
        </section>
        {toolsDivider}
        {left && sidebar}
        {left && sidebarDivider}
        <main class="editor-stage-area">
          <div class={shell.preferences.value.rulersVisible ? 'stage-toolbar beside-rulers' : 'stage-toolbar'}>
            <SceneButton shell={shell} />
            <SymbolScopeBar shell={shell} />
            <StageZoomControls shell={shell} />
            <DrawingModeSelector
              host={{ store: shell.current.value, tools: shell.tools, pencil: shellShapeTools(shell).pencil, brushObjects: shellShapeTools(shell).brushObjects }}
              smoothing={shell.preferences.value.pencilSmoothing}
              optimize={shell.preferences.value.pencilOptimize}
              setSmoothing={(value) => (shell.preferences.value = { ...shell.preferences.value, pencilSmoothing: value })}
              setOptimize={(on) => (shell.preferences.value = { ...shell.preferences.value, pencilOptimize: on })}
            />
          </div>
          <ScriptDockTabs shell={shell} dock="canvas">
            <StageViewport shell={shell} />
            <StagePathNote shell={shell} />
            <CanvasResizeLayer shell={shell} />
          </ScriptDockTabs>
        </main>
        {!left && sidebarDivider}
        {!left && sidebar}
      </div>
      <Divider shell={shell} name="timeline" label="Resize timeline" controls="timeline-panel" orientation="horizontal" reversed
        min={130} max={sizes.timelineMax} value={sizes.timeline} fallback={defaultWorkspaceSizes.timeline} allowed={resizeAllowed} onPreview={previewOf('timeline')} />
      <section id="timeline-panel" class="timeline-panel" aria-label="Timeline">
        <ScriptDockTabs shell={shell} dock="timeline">
          <TimelinePanel shell={shell} />
        </ScriptDockTabs>
      </section>
      <FloatingScriptSurface shell={shell} />
    </div>
  );
}

/**
 * Renders its children while `shown()` answers true. The signals `shown`
 * reads are read by this wrapper alone, so a change of them renders the
 * wrapper and not the whole shell around it.
 */
function ShownWhile({ shown, children }: { shown: () => boolean; children: ComponentChildren }) {
  return shown() ? <>{children}</> : null;
}

/** The document's notice with its Dismiss button, except while a dialog that shows such errors itself is open. */
function NoticeBanner({ shell }: { shell: ShellState }) {
  const store = shell.current.value;
  const notice = store.state.notice.value;
  if (notice === '' || ['export', 'save', 'open'].includes(shell.dialog.value ?? '')) return null;
  return (
    <div class="notice error" role="alert">
      <span>{notice}</span>
      <button type="button" onClick={() => clearNotice(store)}>
        Dismiss
      </button>
    </div>
  );
}

/** The status bar's text; the Export dialog shows its progress itself. */
function StatusText({ shell }: { shell: ShellState }) {
  if (shell.dialog.value === 'export') return null;
  return <span class="status-text">{shell.current.value.state.status.value}</span>;
}

/** The status bar's Cancel button of a running remembered bake. */
function BakeCancel({ shell }: { shell: ShellState }) {
  const store = shell.current.value;
  if (store.state.busy.value !== 'bake') return null;
  return (
    <button type="button" class="bake-cancel" title="Cancel the remembered bake (Escape)" onClick={() => cancelRememberedBake(store)}>
      Cancel
    </button>
  );
}

export function EditorShell({ shell = createShellState(), dialogsAfter }: { shell?: ShellState; dialogsAfter?: Promise<void> }) {
  const [state] = useState(shell);
  useEffect(() => persistShellSettings(state), []);
  useEffect(() => installProjectFiles(state), []);
  useEffect(() => (desktopHost ? installWindowCloseGuard(state) : undefined), []);
  useEffect(() => installClipboardEvents(state), []);
  useEffect(() => installDropDownFocusReturn(state), []);
  useEffect(() => installBusyControlFocus(), []);
  useEffect(() => installProjectFontRegistration(state), []);
  useEffect(() => installLiveMovie(state), []);
  useEffect(() => installSymbolSessions(state), []);
  useEffect(() => installSymbolScopes(state), []);
  useEffect(() => installLiveCurveControls(state), []);
  useEffect(() => installSampledStage(state), []);
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => handleEditorKeyDown(event, state);
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);
  useEffect(() => installDrawingWaitReach(state), []);
  const store = state.current.value;
  const toolHint = useComputed(() => {
    const tool = state.tools.tool.value;
    if (tool !== 'select') return `${toolRow(tool).label} · Shift constrains shapes`;
    return `Selection · ${commandShortcutText(state.shortcuts.value, toolCommandId('select'), applePlatform)} · Shift for multi-select`;
  });
  return (
    <ShellContext.Provider value={state}>
      <EditorPreferencesContext.Provider value={state.preferences.value}>
        <div class="editor-shell">
          <MenuBar shell={state} />
          <DocumentTabs shell={state} />
          {/* Banners float over the top of the workspace, so that showing or dismissing one never moves what lies under the pointer. */}
          <div class="banner-overlay">
            <div class="banner-stack">
              <NoticeBanner shell={state} />
              <RecoveryNotice shell={state} />
            </div>
          </div>
          <Workspace shell={state} />
          <SymbolSessionView shell={state} />
          <footer class="statusbar">
            <StatusText shell={state} />
            <LiveStageStatus store={store} />
            <BakeCancel shell={state} />
            <span class="tool-hint">{toolHint}</span>
          </footer>
          <ColorPanelRegistration shell={state} />
          <LibraryPanelRegistration shell={state} />
          <LayerPanelRegistration shell={state} />
          <SelectionPanelsRegistration shell={state} />
          <ShownWhile shown={() => sharedEndpointShown(state.current.value)}>
            <SharedEndpointRegistration shell={state} />
          </ShownWhile>
          <InstancePanelRegistration shell={state} editInPlace={() => editSelectedInstanceInPlace(state)} />
          <MotionPanelRegistration shell={state} />
          <TextPanelRegistration shell={state} />
          <ShownWhile shown={() => liveCurveSectionShown(state)}>
            <LiveCurveSectionRegistration shell={state} />
          </ShownWhile>
          <ShownWhile shown={() => DRAWING_TOOL_IDS.has(state.tools.tool.value)}>
            <DrawingDefaultsRegistration shell={state} />
          </ShownWhile>
          <ShownWhile shown={() => multiFramePanelShown(state)}>
            <MultiFramePanelRegistration shell={state} />
          </ShownWhile>
          <ShownWhile shown={() => state.current.value.state.selection.value.length === 0}>
            <DocumentSettingsRegistration shell={state} />
          </ShownWhile>
          <LazyShellDialogs shell={state} loadAfter={dialogsAfter} />
          <ContextMenu shell={state} />
        </div>
      </EditorPreferencesContext.Provider>
    </ShellContext.Provider>
  );
}

/**
 * Mounts the editor shell on element; resolves once it has rendered. The
 * dialogs' code loads once shown resolves (at once without it).
 */
export async function startEditor(element: HTMLElement, shown?: Promise<void>): Promise<void> {
  installStageTextPainter();
  render(<EditorShell dialogsAfter={shown} />, element);
  await nextUpdateTick();
}
