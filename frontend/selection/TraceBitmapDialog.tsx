// The Trace bitmap dialog: a detail, a preview of the traced paint drawn at
// the traced size, and "Apply", which replaces the placed bitmap with the
// traced polygons. Errors stay in the dialog; the document is unchanged.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { EditorStore } from '../document/editorStore';
import { errorText } from '../document/editPipeline';
import { traceBitmapAsset, TRACE_DETAILS, type BitmapTrace, type TraceDetail } from '../geometry/traceBitmapAsset';
import { applyBitmapTrace, traceOpening, traceSource, type TraceEnvironment } from './traceBitmapApply';

export interface TraceBitmapDialogProps {
  store: EditorStore;
  environment: TraceEnvironment;
  /** The shell's modal dialog frame. */
  Frame: (props: { title: string; onClose: () => void; footer: preact.ComponentChildren; children: preact.ComponentChildren }) => preact.JSX.Element;
  onClose: () => void;
}

const message = (error: unknown) => errorText(error).replace(/^Error: /, '');

/** Draws each paint filled even-odd with its opacity. */
function drawTrace(canvas: HTMLCanvasElement, trace: BitmapTrace): void {
  const context = canvas.getContext('2d');
  if (!context) return;
  context.clearRect(0, 0, trace.width, trace.height);
  for (const paint of trace.paint) {
    const path = new Path2D();
    for (const contour of paint.contours) {
      contour.forEach((point, index) => (index === 0 ? path.moveTo(point.x, point.y) : path.lineTo(point.x, point.y)));
      path.closePath();
    }
    context.globalAlpha = paint.opacity;
    context.fillStyle = paint.fill;
    context.fill(path, 'evenodd');
  }
  context.globalAlpha = 1;
}

export function TraceBitmapDialog({ store, environment, Frame, onClose }: TraceBitmapDialogProps) {
  const opening = useRef(traceOpening(store)).current;
  const source = useRef(traceSource(store, environment)).current;
  const [detail, setDetail] = useState<TraceDetail>(256);
  const [trace, setTrace] = useState<BitmapTrace | null>(null);
  const [running, setRunning] = useState(false);
  const [error, setError] = useState('');
  const canvas = useRef<HTMLCanvasElement>(null);
  const controller = useRef<AbortController | null>(null);
  useEffect(() => () => controller.current?.abort(), []);
  useEffect(() => {
    if (trace && canvas.current) drawTrace(canvas.current, trace);
  }, [trace]);

  const preview = async () => {
    if (!source) return;
    controller.current?.abort();
    const own = new AbortController();
    controller.current = own;
    setRunning(true);
    setError('');
    setTrace(null);
    try {
      const result = await traceBitmapAsset(source.bitmap, detail, own.signal);
      if (!own.signal.aborted) setTrace(result);
    } catch (caught) {
      if (!own.signal.aborted) setError(message(caught));
    } finally {
      if (controller.current === own) setRunning(false);
    }
  };

  const apply = () => {
    if (!trace || !source) return;
    try {
      applyBitmapTrace(store, opening, source.shape.id, trace);
      onClose();
    } catch (caught) {
      setError(message(caught));
    }
  };

  const count = trace?.paint.length ?? 0;
  return (
    <Frame
      title="Trace bitmap"
      onClose={onClose}
      footer={
        <>
          <button type="button" class="trace-apply" disabled={!trace || running} onClick={apply}>
            Apply
          </button>
          <button type="button" onClick={onClose}>
            Cancel
          </button>
        </>
      }
    >
      <p>Replace the placed bitmap with editable vectors. The original image stays in the Library.</p>
      <label class="field">
        <span>Trace detail</span>
        <select
          class="trace-detail"
          value={String(detail)}
          onChange={(event) => {
            controller.current?.abort();
            setRunning(false);
            setDetail(Number(event.currentTarget.value) as TraceDetail);
            setTrace(null);
          }}
        >
          {TRACE_DETAILS.map((value) => (
            <option key={value} value={String(value)}>{`${value} pixels`}</option>
          ))}
        </select>
      </label>
      <button type="button" class="trace-preview" disabled={running || !source} onClick={() => void preview()}>
        {running ? 'Tracing…' : 'Preview'}
      </button>
      {trace && (
        <>
          <canvas ref={canvas} class="trace-preview-canvas" width={trace.width} height={trace.height} />
          <p class="trace-count">{`${count} editable color ${count === 1 ? 'shape' : 'shapes'}`}</p>
        </>
      )}
      {(error || !source) && (
        <p class="feedback error" role="alert">
          {error || 'The original bitmap selection changed. Reopen Trace bitmap.'}
        </p>
      )}
    </Frame>
  );
}
