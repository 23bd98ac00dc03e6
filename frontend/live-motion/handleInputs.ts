// How the live handle pointer controller reads the panel's inputs and the
// stage view, and tells whether they are still those of a press. The panel
// hands over a plain record of own data fields; anything else is refused with
// a sentence naming the family's controls.
import { assertPlainData, contentStamp, isOwnDataField, isPlainRecord } from '../base/plainData';
import { capitalised, type HandleFamily } from './handleFamily';
import type { HandleCoupling, HandleDraft, HandlePick, LiveHandleContext, StageView, StageViewBase } from './liveHandleTypes';
import type { GestureBase, HandleInputs } from './handleControllerTypes';
import { isStageView } from '../motion/sampledStageView';

const isCounter = (value: unknown) => typeof value === 'number' && Number.isSafeInteger(value) && value >= 0;

/** The inputs in `record`, checked: the opt-ins and coupling come in pairs with their counters. */
export function readHandleInputs(record: unknown, family: HandleFamily): HandleInputs {
  const phrase = family.controllerPhrase;
  if (typeof record !== 'object' || record === null) throw new Error(`Choose original ${phrase} inputs.`);
  const field = (key: string, required: boolean): unknown => {
    if (!(key in record) && !required) return undefined;
    if (!isOwnDataField(record, key)) throw new Error(`${capitalised(phrase)} inputs require original enumerable data fields.`);
    return (record as Record<string, unknown>)[key];
  };
  /** An opt-in (or the coupling) and its counter: both given, or both absent and read as `absent`. */
  const pair = (flag: string, counter: string, message: string, absent: [unknown, unknown] = [false, 0]): [unknown, unknown] => {
    const hasFlag = flag in record;
    if (hasFlag !== counter in record) throw new Error(message);
    return hasFlag ? [field(flag, true), field(counter, true)] : absent;
  };
  const context = field('context', true);
  const pick = field('pick', true);
  const target = field('target', true);
  const revision = field('revision', true);
  const enabled = field('enabled', true);
  const policy = field('policy', true);
  const draft = field('preview', true);
  if (family.plainInputs) assertPlainData({ pick, target });
  const [authoring, authoringPolicy] = pair(family.authoringKeys[0], family.authoringKeys[1], family.policyPair);
  const [alignedAuthoring, alignedAuthoringPolicy] = family.coupling ? pair('alignedAuthoring', 'alignedAuthoringPolicy', 'Choose an explicit aligned waypoint authoring policy pair.') : [false, 0];
  // A panel that gives the coupling only under aligned coupling leaves it out for independent coupling.
  const [coupling, couplingRevision] = family.coupling ? pair('coupling', 'couplingRevision', `Choose an explicit ${phrase} coupling/revision pair.`, ['independent', 0]) : ['independent', 0];
  const pickValid =
    isPlainRecord(pick) &&
    Object.keys(pick).length === family.pickKeys.length &&
    family.pickKeys.every((key) => {
      const value = pick[key];
      if (key === 'waypointIndex') return isCounter(value);
      return typeof value === 'string' && value.length > 0;
    });
  const targetValid = isPlainRecord(target) && Number.isFinite(target.x) && Number.isFinite(target.y);
  const valid =
    pickValid &&
    targetValid &&
    [revision, policy, authoringPolicy, alignedAuthoringPolicy, couplingRevision].every(isCounter) &&
    [enabled, authoring, alignedAuthoring].every((flag) => typeof flag === 'boolean') &&
    (coupling === 'independent' || coupling === 'aligned') &&
    (draft === null || (typeof draft === 'object' && draft !== undefined));
  if (!valid) throw new Error(`Choose finite original ${phrase} inputs and policy revisions.`);
  const ctx = context as Partial<LiveHandleContext> | null;
  if (typeof ctx !== 'object' || ctx === null || typeof ctx.readSource !== 'function' || typeof ctx.validate !== 'function') {
    throw new Error(`Choose original ${phrase} source callbacks.`);
  }
  return {
    context: ctx as LiveHandleContext,
    pick: pick as HandlePick,
    target: target as { x: number; y: number },
    revision: revision as number,
    enabled: enabled as boolean,
    policy: policy as number,
    authoring: authoring as boolean,
    authoringPolicy: authoringPolicy as number,
    alignedAuthoring: alignedAuthoring as boolean,
    alignedAuthoringPolicy: alignedAuthoringPolicy as number,
    coupling: coupling as HandleCoupling,
    couplingRevision: couplingRevision as number,
    preview: draft as HandleDraft | null,
  };
}

/** The stage view over the canvas box, checked to be a finite plain view. */
export function readStageView(base: StageViewBase, box: { left: number; top: number; width: number; height: number }, phrase: string): StageView {
  const record = {
    origin: { x: base?.origin?.x, y: base?.origin?.y },
    zoom: base?.zoom,
    width: base?.width,
    height: base?.height,
    left: box.left,
    top: box.top,
    cssWidth: box.width,
    cssHeight: box.height,
  } as StageView;
  try {
    assertPlainData(record);
  } catch {
    throw new Error(`Invalid ${phrase} canvas view.`);
  }
  if (!isStageView(record)) throw new Error(`Invalid ${phrase} canvas view.`);
  return record;
}

/** What a press keeps of its inputs and view. */
export function gestureBase(inputs: HandleInputs, stageView: StageView): GestureBase {
  return {
    inputs,
    readSource: inputs.context.readSource,
    validate: inputs.context.validate,
    pickStamp: contentStamp(inputs.pick),
    viewText: JSON.stringify(stageView),
  };
}

/** The press's source, pick, target and coupling are still the current ones. */
export function sameSubject(now: HandleInputs, base: GestureBase): boolean {
  const was = base.inputs;
  return (
    now.context === was.context &&
    now.context.readSource === base.readSource &&
    now.context.validate === base.validate &&
    now.pick === was.pick &&
    contentStamp(now.pick) === base.pickStamp &&
    now.revision === was.revision &&
    now.target.x === was.target.x &&
    now.target.y === was.target.y &&
    now.coupling === was.coupling &&
    now.couplingRevision === was.couplingRevision
  );
}

/** The drag is still on and no opt-in was toggled since the press. */
export function samePolicies(now: HandleInputs, was: HandleInputs): boolean {
  return (
    now.enabled &&
    now.policy === was.policy &&
    now.authoring === was.authoring &&
    now.authoringPolicy === was.authoringPolicy &&
    now.alignedAuthoring === was.alignedAuthoring &&
    now.alignedAuthoringPolicy === was.alignedAuthoringPolicy
  );
}
