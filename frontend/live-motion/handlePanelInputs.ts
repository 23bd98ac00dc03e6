// The inputs a live handle panel hands its pointer controller at every check.
// The drag opt-in and the release opt-in go with their counters; waypoint
// handle panels add the coupling fields, and where aligned coupling has its
// own drag opt-in, each coupling hands over its own opt-ins only.
import type { HandleCoupling, HandleDraft, LiveHandleContext } from './liveHandleTypes';
import type { HandleCouplingForm, HandlePanelState, OptIn } from './handlePanelTypes';

export interface PanelInputsSource {
  context: LiveHandleContext;
  /** The chosen handle's pick, or null. */
  pick: unknown;
  target: { x: number; y: number };
  revision: number;
  couplingRevision: number;
  counters: Readonly<Record<OptIn, number>>;
  state: Pick<HandlePanelState<unknown>, 'drag' | 'authoring' | 'alignedDrag' | 'alignedAuthoring' | 'coupling'> & { draft: HandleDraft | null };
}

/** The controller's inputs; `authoringKeys` names the family's release opt-in and its counter. */
export function controllerInputs(source: PanelInputsSource, authoringKeys: readonly [string, string], form: HandleCouplingForm | undefined): Record<string, unknown> {
  const { state, counters, pick } = source;
  const shared = { context: source.context, pick: pick ?? Object.freeze({}), target: source.target, revision: source.revision };
  const [authoringKey, authoringPolicyKey] = authoringKeys;
  const drag = { enabled: state.drag && pick !== null, policy: counters.drag };
  const independentAuthoring = { [authoringKey]: state.authoring, [authoringPolicyKey]: counters.authoring };
  if (!form) return { ...shared, ...drag, ...independentAuthoring, preview: state.draft };
  const coupling: HandleCoupling = state.coupling;
  const alignedFields = { coupling, couplingRevision: source.couplingRevision, alignedAuthoring: state.alignedAuthoring, alignedAuthoringPolicy: counters.alignedAuthoring };
  if (!form.separateAlignedDrag) return { ...shared, ...drag, ...independentAuthoring, ...alignedFields, preview: state.draft };
  // Each coupling has its own drag opt-in; the release opt-in and coupling fields of the other coupling stay out.
  return coupling === 'aligned'
    ? { ...shared, enabled: state.alignedDrag && pick !== null, policy: counters.alignedDrag, ...alignedFields, preview: state.draft }
    : { ...shared, ...drag, ...independentAuthoring, preview: state.draft };
}
