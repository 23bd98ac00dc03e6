// The curve control panels: one thin view over the shared panel model for
// the root, nested movie and group curve controls, which differ in
// their labels (L and l below) and the owner their options name.
import { PAGE_PANEL_DEPENDENCIES } from './handlePanelDependencies';
import { usePanelModel } from './usePanelModel';
import { createLiveCurvePanelModel, createNestedMovieCurvePanelModel, type LiveCurvePanelDependencies, type LiveHandlePanelProps } from './liveCurvePanelModel';
import { createGroupCurvePanelModel } from './liveGroupCurvePanelModel';
import type { HandlePanelModel, LiveHandlePanelProps as PanelProps } from './liveHandlePanelModel';

interface CurveTexts {
  /** The capitalised subject ("Live curve") and the running one ("live curve"). */
  L: string;
  l: string;
  heading: string;
  useDraft: string;
  help: string;
}

interface CurveChoice {
  layerId: string;
  spanId: string;
  shapeId: string;
  groupId?: string;
  role: string;
}

function CurvePanelView({ panel, texts }: { panel: HandlePanelModel<CurveChoice>; texts: CurveTexts }) {
  const { L, l } = texts;
  const { state } = panel;
  const chosen = state.index >= 0 && Number.isFinite(state.x);
  const numberText = (value: number) => (Number.isFinite(value) ? String(value) : '');
  const readNumber = (text: string) => (text.trim() === '' ? Number.NaN : Number(text));
  return (
    <section class="live-handle-panel" aria-label={`${L} controls`}>
      <h3>{texts.heading}</h3>
      <label class="field">
        <span>Original control</span>
        <select aria-label={`${L} control`} value={state.index >= 0 ? String(state.index) : ''} disabled={state.dragging} onChange={(event) => panel.choose(event.currentTarget.value)}>
          {state.choices.map((choice, index) => (
            <option key={index} value={String(index)}>
              {[choice.layerId, choice.spanId, choice.groupId ?? choice.shapeId, choice.role].join(' / ')}
            </option>
          ))}
        </select>
      </label>
      <label class="check">
        <input type="checkbox" aria-label={`Drag ${l} controls`} checked={state.drag} onChange={(event) => panel.setDrag(event.currentTarget.checked)} />
        <span>Drag original handles on the stage</span>
      </label>
      <label class="check">
        <input type="checkbox" aria-label={`Author ${l} on release`} checked={state.authoring} onChange={(event) => panel.setAuthoring(event.currentTarget.checked)} />
        <span>{`Author ${l} on release`}</span>
      </label>
      <label class="field">
        <span>Document X</span>
        <input type="number" step="any" aria-label={`${L} document X`} value={numberText(state.x)} onChange={(event) => panel.setTarget('x', readNumber(event.currentTarget.value))} />
      </label>
      <label class="field">
        <span>Document Y</span>
        <input type="number" step="any" aria-label={`${L} document Y`} value={numberText(state.y)} onChange={(event) => panel.setTarget('y', readNumber(event.currentTarget.value))} />
      </label>
      <label class="check">
        <input type="checkbox" aria-label={`${L} remembered children`} checked={state.remembered} onChange={(event) => panel.setRemembered(event.currentTarget.checked)} />
        <span>Evaluate remembered child timelines</span>
      </label>
      <div class="button-row">
        <button type="button" disabled={!chosen || state.dragging} onClick={() => panel.preview()}>
          {`Preview ${l} control`}
        </button>
        <button type="button" disabled={!state.draft || state.dragging} onClick={() => panel.useDraftTarget()}>
          {texts.useDraft}
        </button>
        <button type="button" disabled={!chosen || state.dragging} onClick={() => panel.commit()}>
          {`Commit ${l} control`}
        </button>
        <button type="button" onClick={() => panel.discard()}>
          {`Discard ${l} preview`}
        </button>
        <button type="button" onClick={() => panel.close()}>
          {`Close ${l} controls`}
        </button>
      </div>
      <p class="hint">{texts.help}</p>
      <p class="hint" role="status" aria-label={`${L} status`}>
        {state.status}
      </p>
    </section>
  );
}

const ROOT_TEXTS: CurveTexts = {
  L: 'Live curve',
  l: 'live curve',
  heading: 'LIVE CURVE CONTROL',
  useDraft: 'Use curve draft target',
  help: 'Drags normally create unapplied previews. Use draft copies its target to the numeric fields; Commit freshly prepares one undoable edit. Author on release opts into that edit when a drag ends. Other curve settings stay intact.',
};

const GROUP_TEXTS: CurveTexts = {
  L: 'Live group curve',
  l: 'live group curve',
  heading: 'LIVE GROUP CURVE CONTROL',
  useDraft: 'Use group curve draft target',
  help: 'Drags normally create unapplied previews. Use draft copies its target to the numeric fields; Commit freshly prepares one undoable edit. Author on release opts into that edit when a drag ends. The original first member references shared offsets for every group and loose shape in this tween. Other curve settings stay intact.',
};

export function LiveCurvePanel(props: LiveHandlePanelProps & { dependencies?: LiveCurvePanelDependencies }) {
  const panel = usePanelModel((changed) => createLiveCurvePanelModel(props, changed, props.dependencies ?? PAGE_PANEL_DEPENDENCIES));
  return <CurvePanelView panel={panel as unknown as HandlePanelModel<CurveChoice>} texts={ROOT_TEXTS} />;
}

const NESTED_MOVIE_TEXTS: CurveTexts = {
  L: 'Nested movie curve',
  l: 'nested movie curve',
  heading: 'LIVE CURVE CONTROL',
  useDraft: 'Use nested movie curve draft target',
  help: 'Controls move the shared route of every item in this tween; only movie clip instances offer them. Edits that would change which movie clips exist or how their clocks nest are refused. Drags normally create unapplied previews; Commit freshly prepares one undoable edit.',
};

/** The curve controls of spans whose movie clips keep playing their nested timelines. */
export function NestedMovieCurvePanel(props: LiveHandlePanelProps & { dependencies?: LiveCurvePanelDependencies }) {
  const panel = usePanelModel((changed) => createNestedMovieCurvePanelModel(props, changed, props.dependencies ?? PAGE_PANEL_DEPENDENCIES));
  return <CurvePanelView panel={panel as unknown as HandlePanelModel<CurveChoice>} texts={NESTED_MOVIE_TEXTS} />;
}

const INDEPENDENT_TEXTS: CurveTexts = {
  L: 'Independent group curve',
  l: 'independent group curve',
  heading: 'INDEPENDENT GROUP CURVE CONTROL',
  useDraft: 'Use independent group curve draft target',
  help: "Original authored leader endpoints define this independent path's controls. Preview moves only the selected group and leaves the document unchanged. Commit freshly prepares one undoable edit at the current frame. Shared routes and other groups stay intact. Opt-in dragging creates history-free drafts; Use draft copies the target to numeric fields before a fresh Commit. Author on release separately opts into one edit when a valid drag ends.",
};

/** The group curve controls of rigid-group spans: the shared route, or with `independent` a group's own route. */
export function GroupCurvePanel(props: PanelProps & { dependencies?: LiveCurvePanelDependencies; independent?: boolean }) {
  const independent = props.independent ?? false;
  const panel = usePanelModel((changed) => createGroupCurvePanelModel(props, changed, props.dependencies ?? PAGE_PANEL_DEPENDENCIES, independent));
  return <CurvePanelView panel={panel as unknown as HandlePanelModel<CurveChoice>} texts={independent ? INDEPENDENT_TEXTS : GROUP_TEXTS} />;
}
