// The live curve controls panel: a thin view over the panel model, shown in
// the tween controls section while the root curve controls are open.
import { useEffect, useReducer, useRef } from 'preact/hooks';
import { PAGE_PANEL_DEPENDENCIES } from './handlePanelDependencies';
import { createLiveCurvePanelModel, type LiveCurvePanelDependencies, type LiveCurvePanelModel, type LiveHandlePanelProps } from './liveCurvePanelModel';


export function LiveCurvePanel(props: LiveHandlePanelProps & { dependencies?: LiveCurvePanelDependencies }) {
  const [, refresh] = useReducer((count: number) => count + 1, 0);
  const model = useRef<LiveCurvePanelModel | null>(null);
  if (!model.current) model.current = createLiveCurvePanelModel(props, () => refresh(undefined), props.dependencies ?? PAGE_PANEL_DEPENDENCIES);
  const panel = model.current;
  useEffect(() => {
    panel.mount();
    return () => panel.unmount();
  }, [panel]);
  const { state } = panel;
  const chosen = state.index >= 0 && Number.isFinite(state.x);
  const numberText = (value: number) => (Number.isFinite(value) ? String(value) : '');
  const readNumber = (text: string) => (text.trim() === '' ? Number.NaN : Number(text));
  return (
    <section class="live-handle-panel" aria-label="Live curve controls">
      <h3>LIVE CURVE CONTROL</h3>
      <label class="field">
        <span>Original control</span>
        <select aria-label="Live curve control" value={state.index >= 0 ? String(state.index) : ''} disabled={state.dragging} onChange={(event) => panel.choose(event.currentTarget.value)}>
          {state.choices.map((choice, index) => (
            <option key={index} value={String(index)}>
              {[choice.layerId, choice.spanId, choice.shapeId, choice.role].join(' / ')}
            </option>
          ))}
        </select>
      </label>
      <label class="check">
        <input type="checkbox" aria-label="Drag live curve controls" checked={state.drag} onChange={(event) => panel.setDrag(event.currentTarget.checked)} />
        <span>Drag original handles on the stage</span>
      </label>
      <label class="check">
        <input type="checkbox" aria-label="Author live curve on release" checked={state.authoring} onChange={(event) => panel.setAuthoring(event.currentTarget.checked)} />
        <span>Author live curve on release</span>
      </label>
      <label class="field">
        <span>Document X</span>
        <input type="number" step="any" aria-label="Live curve document X" value={numberText(state.x)} onChange={(event) => panel.setTarget('x', readNumber(event.currentTarget.value))} />
      </label>
      <label class="field">
        <span>Document Y</span>
        <input type="number" step="any" aria-label="Live curve document Y" value={numberText(state.y)} onChange={(event) => panel.setTarget('y', readNumber(event.currentTarget.value))} />
      </label>
      <label class="check">
        <input type="checkbox" aria-label="Live curve remembered children" checked={state.remembered} onChange={(event) => panel.setRemembered(event.currentTarget.checked)} />
        <span>Evaluate remembered child timelines</span>
      </label>
      <div class="button-row">
        <button type="button" disabled={!chosen || state.dragging} onClick={() => panel.preview()}>
          Preview live curve control
        </button>
        <button type="button" disabled={!state.draft || state.dragging} onClick={() => panel.useDraftTarget()}>
          Use curve draft target
        </button>
        <button type="button" disabled={!chosen || state.dragging} onClick={() => panel.commit()}>
          Commit live curve control
        </button>
        <button type="button" onClick={() => panel.discard()}>
          Discard live curve preview
        </button>
        <button type="button" onClick={() => panel.close()}>
          Close live curve controls
        </button>
      </div>
      <p class="hint">
        Drags normally create unapplied previews. Use draft copies its target to the numeric fields; Commit freshly prepares one undoable edit. Author on release opts into that edit when a drag ends. Other curve settings stay intact.
      </p>
      <p class="hint" role="status" aria-label="Live curve status">
        {state.status}
      </p>
    </section>
  );
}
