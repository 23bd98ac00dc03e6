// The route and pivot controls of the picked unit on the sampled motion
// stage: a saved waypoint of its span's path, the cubic start and end
// controls of a path without waypoints, and its saved pivot, each with its
// select button, typed drafts, preview and commit. The texts differ between a
// single root and a complete outer group (complete groups on).
import { numberText, readNumber } from '../base/numberText';
import type { RouteKind } from '../motion/sampledRoutePaths';
import { CUBIC_CONTROL_NAMES, CUBIC_DRAFTS, ROUTE_TWINS, type CubicControl, type RouteEdit, type SampledRouteCommands } from './sampledRouteCommands';

export interface SampledRouteControlsProps {
  commands: SampledRouteCommands;
  /** Whether complete groups are on: the pick is a group. */
  group: boolean;
  picked: boolean;
  /** The editor is busy or playing, or a handle session is open. */
  held: boolean;
}

/** The panel texts of the twins. */
export const ROUTE_PANEL_TEXTS: Record<RouteKind, Record<string, string>> = {
  root: {
    waypointPreview: 'Preview sampled root waypoint position',
    waypointCommit: 'Commit sampled root waypoint position',
    waypointHint: 'Offsets use the original root start position in document units. Existing handles and timing stay fixed; no waypoint is added or removed. Other drafts apply separately; commit explicitly.',
    cubicChooser: 'Original cubic control',
    cubicPreview: 'Preview sampled root trajectory',
    cubicCommit: 'Commit sampled root trajectory',
    cubicInput: 'Root cubic ',
    cubicAria: 'Sampled root trajectory ',
    cubicHint: 'Cubic offsets use the original root origins in document units. Other drafts apply separately; commit this route explicitly.',
    pivotX: 'Pivot document X',
    pivotY: 'Pivot document Y',
    pivotPreview: 'Preview sampled pivot position',
    pivotCommit: 'Promote and position sampled pivot',
    waypointDrag: 'Drag original saved root waypoint drafts',
    waypointAuthor: 'Author root waypoint on valid release',
    cubicDrag: 'Drag original cubic control drafts',
    cubicAuthor: 'Author cubic control on valid release',
    pivotDrag: 'Drag original pivot drafts',
    pivotAuthor: 'Author pivot on valid release',
    pivotHint: 'Changes the pivot while keeping artwork fixed. Both recipes must already allow pivot interpolation, with default pivots explicitly enabled for missing endpoints. Other drafts apply separately.',
  },
  group: {
    waypointPreview: 'Preview sampled group waypoint position',
    waypointCommit: 'Commit sampled group waypoint position',
    waypointHint:
      "Offsets use the original recipe leader's start position in document units. Saved curve handles and timing stay fixed; no waypoint is added or removed. Other drafts apply separately; canvas gestures are paused.",
    cubicChooser: 'Original shared cubic control',
    cubicPreview: 'Preview sampled group trajectory',
    cubicCommit: 'Commit sampled group trajectory',
    cubicInput: 'Group cubic ',
    cubicAria: 'Sampled group trajectory ',
    cubicHint:
      'Cubic control offsets use the original recipe leader in document units. Edits replace the shared translation route while preserving endpoints and member geometry. Other drafts apply separately; canvas gestures are paused.',
    pivotX: 'Group pivot document X',
    pivotY: 'Group pivot document Y',
    pivotPreview: 'Preview sampled group pivot position',
    pivotCommit: 'Promote and position sampled group pivot',
    waypointDrag: 'Drag original saved waypoint drafts',
    waypointAuthor: 'Author waypoint on valid release',
    cubicDrag: 'Drag original shared cubic control drafts',
    cubicAuthor: 'Author shared cubic control on valid release',
    pivotDrag: 'Drag original group pivot drafts',
    pivotAuthor: 'Author group pivot on valid release',
    pivotHint:
      'Sets one shared pivot for the complete original group while artwork stays fixed. Saved/default pivot interpolation must already be enabled; saved group orbit motion stays separate. Other drafts apply separately.',
  },
};

/** The hint under a drag option: how a drag of the marker behaves and what its release does; null when nothing is said. */
export function routeDragHint(edit: RouteEdit, kind: RouteKind, drag: boolean, author: boolean): string | null {
  if (edit === 'pivot' && kind === 'group') {
    if (!drag) return 'Enter group pivot coordinates or enable pivot dragging.';
    return author ? 'Drag the original group pivot. Valid release authors one undo step.' : 'Drag the original group pivot. Release keeps an unapplied draft; commit explicitly.';
  }
  if (!drag || edit === 'trajectory') return null;
  if (edit === 'waypoint') {
    const release = author ? 'Valid release authors one document edit.' : 'Release keeps an unapplied draft; commit explicitly.';
    return `Drag the original selected waypoint marker. Shift constrains the document axis. ${release} Other release preferences do not author waypoint edits.`;
  }
  const release = author ? 'Valid release authors one undo step.' : 'Release sets unapplied coordinates; commit explicitly.';
  return `Drag the original pivot marker. Shift constrains the document axis. ${release} Artwork stays fixed.`;
}

/** A typed number; an empty or unreadable field counts as not finite. */

function NumberField({ label, aria, value, disabled, onChange }: { label: string; aria?: string; value: number; disabled: boolean; onChange: (value: number) => void }) {
  return (
    <label class="field">
      <span>{label}</span>
      <input type="number" step="any" aria-label={aria ?? label} value={numberText(value)} disabled={disabled} onChange={(event) => onChange(readNumber(event.currentTarget.value))} />
    </label>
  );
}

export function SampledRouteControls({ commands, group, picked, held }: SampledRouteControlsProps) {
  const kind: RouteKind = group ? 'group' : 'root';
  const twin = ROUTE_TWINS[kind];
  const texts = ROUTE_PANEL_TEXTS[kind];
  const waypoint = commands.waypoint.value;
  const cubic = commands.cubic.value;
  const pivot = commands.pivot.value;
  const proposal = commands.proposal.value;
  const off = !picked || held;
  const actions = (edit: RouteEdit, preview: string, commit: string, ready: boolean) => (
    <div class="button-row">
      <button type="button" disabled={off || !ready || proposal?.edit === edit} onClick={() => commands.preview(edit)}>
        {preview}
      </button>
      <button type="button" disabled={off || !ready} onClick={() => commands.commit(edit)}>
        {commit}
      </button>
    </div>
  );
  const options = commands.options.value;
  const dragOptions = (edit: RouteEdit, drag: string, author: string) => {
    const hint = routeDragHint(edit, kind, options[edit].drag, options[edit].author);
    return (
      <div class="sampled-route-drag">
        <label class="checkbox-field">
          <input type="checkbox" checked={options[edit].drag} disabled={held} onChange={(event) => commands.setOption(edit, 'drag', event.currentTarget.checked)} />
          <span>{drag}</span>
        </label>
        <label class="checkbox-field">
          <input type="checkbox" checked={options[edit].author} disabled={held} onChange={(event) => commands.setOption(edit, 'author', event.currentTarget.checked)} />
          <span>{author}</span>
        </label>
        {hint !== null && <p class="hint">{hint}</p>}
      </div>
    );
  };
  const waypointDrafts = commands.waypointDrafts.value;
  const cubicDrafts = commands.cubicDrafts.value;
  const pivotDrafts = commands.pivotDrafts.value;
  return (
    <div class="sampled-route-controls">
      <div class="button-row">
        <button type="button" disabled={off} onClick={() => commands.selectWaypoints()}>
          {twin.waypointSelect}
        </button>
        <button type="button" disabled={off} onClick={() => commands.selectTrajectory()}>
          {twin.cubicSelect}
        </button>
        <button type="button" disabled={off} onClick={() => commands.selectPivot()}>
          {twin.pivotSelect}
        </button>
      </div>
      {waypoint !== null && (
        <fieldset class="sampled-route-edit">
          <label class="field">
            <span>Saved waypoint number</span>
            <input
              type="text"
              inputMode="numeric"
              aria-label="Saved waypoint number"
              value={waypoint.index === null ? '' : String(waypoint.index + 1)}
              disabled={held}
              onChange={(event) => commands.chooseWaypointNumber(event.currentTarget.value)}
            />
          </label>
          <NumberField label="Waypoint X offset" value={waypointDrafts.x} disabled={held || waypoint.index === null} onChange={(value) => commands.setWaypointDraft('x', value)} />
          <NumberField label="Waypoint Y offset" value={waypointDrafts.y} disabled={held || waypoint.index === null} onChange={(value) => commands.setWaypointDraft('y', value)} />
          {dragOptions('waypoint', texts.waypointDrag, texts.waypointAuthor)}
          {actions('waypoint', texts.waypointPreview, texts.waypointCommit, waypoint.index !== null)}
          <p class="hint">{texts.waypointHint}</p>
        </fieldset>
      )}
      {cubic !== null && (
        <fieldset class="sampled-route-edit">
          <label class="field">
            <span>{texts.cubicChooser}</span>
            <select aria-label={texts.cubicChooser} value={commands.control.value} disabled={held} onChange={(event) => commands.chooseControl(event.currentTarget.value as CubicControl)}>
              {(Object.keys(CUBIC_CONTROL_NAMES) as CubicControl[]).map((control) => (
                <option key={control} value={control}>
                  {CUBIC_CONTROL_NAMES[control]}
                </option>
              ))}
            </select>
          </label>
          {CUBIC_DRAFTS.map((name) => (
            <NumberField key={name} label={texts.cubicInput + name} aria={texts.cubicAria + name} value={cubicDrafts[name]} disabled={held} onChange={(value) => commands.setCubicDraft(name, value)} />
          ))}
          {dragOptions('trajectory', texts.cubicDrag, texts.cubicAuthor)}
          {actions('trajectory', texts.cubicPreview, texts.cubicCommit, true)}
          <p class="hint">{texts.cubicHint}</p>
        </fieldset>
      )}
      {pivot !== null && (
        <fieldset class="sampled-route-edit">
          <NumberField label={texts.pivotX} value={pivotDrafts.x} disabled={held} onChange={(value) => commands.setPivotDraft('x', value)} />
          <NumberField label={texts.pivotY} value={pivotDrafts.y} disabled={held} onChange={(value) => commands.setPivotDraft('y', value)} />
          {dragOptions('pivot', texts.pivotDrag, texts.pivotAuthor)}
          {actions('pivot', texts.pivotPreview, texts.pivotCommit, true)}
          <p class="hint">{texts.pivotHint}</p>
        </fieldset>
      )}
      {proposal !== null && (
        <div class="sampled-stage-proposal" role="status">
          <p>{`Proposed ${proposal.kind} · not applied.`}</p>
          <button type="button" onClick={() => commands.discardProposal()}>
            Discard sampled route proposal
          </button>
        </div>
      )}
    </div>
  );
}
