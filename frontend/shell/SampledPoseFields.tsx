// The typed pose of the sampled symbol stage's pick: offsets, rotation,
// scale and skew drafts, the canvas handle options, and the buttons that
// preview or promote each. Render only; the stage panel does the work.
import type { PoseDrafts, PoseEdit } from '../symbols/sampledSymbolView';
import { Check } from './SampledSymbolTargetEditors';
import { TypedNumberInput } from '../base/TypedNumberInput';

/** The canvas options: offset drags, authoring on release, and the shown pose handles. */
export interface PoseCanvasOptions {
  dragOffsets: boolean;
  authorDrag: boolean;
  authorGroupDrag: boolean;
  showRotation: boolean;
  showScale: boolean;
  showSkew: boolean;
}

interface PoseFieldsProps {
  drafts: PoseDrafts;
  options: PoseCanvasOptions;
  /** The help line under the offsets. */
  help: string;
  can: (edit: PoseEdit) => boolean;
  typed: (field: keyof PoseDrafts, value: number | string) => void;
  /** Ends a running drag, then sets the option. */
  setOption: (option: keyof PoseCanvasOptions, on: boolean) => void;
  preview: (edit: PoseEdit) => void;
  publish: (edit: PoseEdit) => void;
}

const EDITS: readonly { edit: PoseEdit; previewLabel: string; publishLabel: string }[] = [
  { edit: 'move', previewLabel: 'Preview sampled symbol move', publishLabel: 'Promote and move sampled symbol pose' },
  { edit: 'rotate', previewLabel: 'Preview sampled symbol rotation', publishLabel: 'Promote and rotate sampled symbol pose' },
  { edit: 'scale', previewLabel: 'Preview sampled symbol scale', publishLabel: 'Promote and scale sampled symbol pose' },
  { edit: 'skew', previewLabel: 'Preview sampled symbol skew', publishLabel: 'Promote and skew sampled symbol pose' },
];

export function SampledPoseFields({ drafts, options, help, can, typed, setOption, preview, publish }: PoseFieldsProps) {
  const number = (label: string, field: Exclude<keyof PoseDrafts, 'axis'>) => (
    <label class="field">
      <span>{label}</span>
      <TypedNumberInput aria-label={label} value={drafts[field]} read={Number} onNumber={(value) => typed(field, value)} />
    </label>
  );
  const check = (label: string, option: keyof PoseCanvasOptions) => <Check label={label} checked={options[option]} onChange={(on) => setOption(option, on)} />;
  const buttons = (edit: PoseEdit) => {
    const { previewLabel, publishLabel } = EDITS.find((entry) => entry.edit === edit)!;
    return (
      <>
        <button type="button" disabled={!can(edit)} onClick={() => preview(edit)}>
          {previewLabel}
        </button>
        <button type="button" disabled={!can(edit)} onClick={() => publish(edit)}>
          {publishLabel}
        </button>
      </>
    );
  };
  return (
    <>
      <div class="symbol-tools-row">
        {number('Sampled symbol X offset', 'x')}
        {number('Sampled symbol Y offset', 'y')}
        {buttons('move')}
      </div>
      <p class="hint">{help}</p>
      <div class="symbol-tools-row">
        {check('Drag sampled symbol offsets', 'dragOffsets')}
        {check('Author sampled symbol drag on release', 'authorDrag')}
        {check('Author sampled group drag on release', 'authorGroupDrag')}
      </div>
      <div class="symbol-tools-row">
        {number('Sampled symbol rotation angle', 'degrees')}
        {check('Show sampled symbol rotation handle', 'showRotation')}
        {buttons('rotate')}
      </div>
      <div class="symbol-tools-row">
        {number('Sampled symbol X scale', 'scaleX')}
        {number('Sampled symbol Y scale', 'scaleY')}
        {check('Show sampled symbol scale handles', 'showScale')}
        {buttons('scale')}
      </div>
      <div class="symbol-tools-row">
        <label class="field">
          <span>Sampled symbol skew axis</span>
          <select aria-label="Sampled symbol skew axis" value={drafts.axis} onChange={(event) => typed('axis', (event.currentTarget as HTMLSelectElement).value)}>
            <option value="x">x</option>
            <option value="y">y</option>
          </select>
        </label>
        {number('Sampled symbol skew angle', 'skew')}
        {check('Show sampled symbol skew handles', 'showSkew')}
        {buttons('skew')}
      </div>
    </>
  );
}
