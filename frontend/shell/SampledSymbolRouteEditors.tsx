// The route and group pivot editors of the sampled symbol stage in the
// panel: for the picked root (or, in group mode, the picked complete group)
// its span's saved waypoints and cubic trajectory controls, and in group mode
// the group's shared pivot. Each chooses its target with a Select button,
// then shows its fields, Preview and publish buttons and drag and author
// options through the target editors' shared rows.
import type { SampledSymbolCapture } from '../symbols/sampledSymbol';
import { CUBIC_CONTROL_FIELDS, type CubicField } from '../motion/sampledRoutePaths';
import { TARGET_ROWS } from '../symbols/sampledSymbolTargets';
import type { TargetKind } from '../symbols/sampledSymbolTargetRows';
import { EditorRows, NumberField, type SampledTargets } from './SampledSymbolTargetEditors';

const CONTROL_NAMES: Record<CubicField, string> = { startX: 'start X', startY: 'start Y', endX: 'end X', endY: 'end Y' };

function SelectButton(props: { targets: SampledTargets; kind: TargetKind }) {
  const { targets, kind } = props;
  return (
    <button
      type="button"
      onClick={() => {
        targets.drag.cancel();
        targets.editors.choose(kind, {});
      }}
    >
      {TARGET_ROWS[kind].selectLabel}
    </button>
  );
}

export function SampledSymbolRouteEditors(props: { targets: SampledTargets; capture: SampledSymbolCapture | undefined; pick: string; groups: boolean }) {
  const { targets, capture, pick, groups } = props;
  const { editors } = targets;
  const state = editors.state.value;
  if (!pick || !capture || capture.disposed) return null;
  const unit = groups ? 'group' : 'root';
  const waypoints: TargetKind = `${unit}-waypoint`;
  const trajectory: TargetKind = `${unit}-trajectory`;
  const waypoint = state[waypoints].target;
  const cubic = state[trajectory];
  const role = cubic.options.role ?? 'start';
  const roleLabel = groups ? 'Sampled symbol group cubic control role' : 'Sampled symbol cubic control role';
  return (
    <>
      {groups && (
        <EditorRows targets={targets} kind="group-pivot" field="group pivot">
          <SelectButton targets={targets} kind="group-pivot" />
        </EditorRows>
      )}
      <EditorRows
        targets={targets}
        kind={waypoints}
        field={`${unit} waypoint`}
        inputs={[
          { key: 'x', label: `Sampled symbol ${unit} waypoint X offset` },
          { key: 'y', label: `Sampled symbol ${unit} waypoint Y offset` },
        ]}
      >
        <SelectButton targets={targets} kind={waypoints} />
        {waypoint && (
          <NumberField
            label={`Sampled symbol ${unit} waypoint number`}
            value={waypoint.ref.index}
            onNumber={(index) => {
              targets.drag.cancel();
              editors.choose(waypoints, { index });
            }}
          />
        )}
      </EditorRows>
      <EditorRows targets={targets} kind={trajectory} field={`${unit} trajectory`} inputs={CUBIC_CONTROL_FIELDS.map((key) => ({ key, label: `Sampled symbol ${unit} trajectory ${CONTROL_NAMES[key]}` }))}>
        <SelectButton targets={targets} kind={trajectory} />
        {cubic.target && (
          <label class="field">
            <span>{roleLabel}</span>
            <select
              aria-label={roleLabel}
              value={role}
              onChange={(event) => {
                targets.drag.cancel();
                editors.chooseRole(trajectory, (event.currentTarget as HTMLSelectElement).value as 'start' | 'end');
              }}
            >
              <option value="start">Start control</option>
              <option value="end">End control</option>
            </select>
          </label>
        )}
      </EditorRows>
    </>
  );
}
