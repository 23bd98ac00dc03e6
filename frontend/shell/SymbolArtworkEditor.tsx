// The symbol artwork editor: one list of symbol artwork on its own canvas,
// with the surrounding scene drawn dimmed around it, a few drawing tools,
// the artwork commands, nested instances and group isolation. Embedded in
// the symbol workspace it edits one key; as a dialog it edits a static
// symbol or a new symbol's first frame.
import { useEffect, useMemo, useRef } from 'preact/hooks';
import type { Matrix } from '../document/records';
import { multiplyMatrix } from '../geometry/shapeMatrix';
import { expandSymbolArtwork } from '../motion/symbolPlayback';
import { BLANK_KEY, type SymbolArtworkModel } from '../symbols/symbolArtworkModel';
import { paintSymbolArtwork } from '../symbols/symbolArtworkPainter';
import { CanvasTextEditor } from '../text/CanvasTextEditor';
import { TEXT_OPERATIONS } from '../text/textEditorModel';
import { SymbolArtworkSession, type SymbolArtworkEditorProps } from './symbolArtworkSession';
import { CANVAS_BORDER } from './symbolArtworkViewport';
import { SymbolArtworkBar, SymbolArtworkCommands, SymbolHierarchyControls, SymbolNestedControls } from './SymbolArtworkSections';
import { SYMBOL_CHANGES_PENDING } from './commandReasons';

export type { SharedDrawing, SymbolArtworkEditorProps, SymbolCanvasTool, ViewPreferences } from './symbolArtworkProps';

/** Definition units to the CSS pixels of the text editor's region, which covers the canvas's border box. */
function textView(element: HTMLCanvasElement, matrix: Matrix): Matrix {
  const ratio = element.clientWidth / element.width || 1;
  return multiplyMatrix([ratio, 0, 0, ratio, CANVAS_BORDER, CANVAS_BORDER], matrix);
}

export function SymbolArtworkEditor(props: SymbolArtworkEditorProps) {
  const { model, context, symbols, assets, drawing } = props;
  const sessionRef = useRef<SymbolArtworkSession | null>(null);
  const session = (sessionRef.current ??= new SymbolArtworkSession(props));
  session.props = props;
  const fills = session.viewport.fills;
  useEffect(() => session.viewport.observeSurface(), [fills]);
  const canvasSize = session.viewport.canvasSize.value;
  const view = session.view;
  const isolation = session.isolation.value;
  void session.tick.value;
  const checked = model.checked.value;
  const artwork = model.artwork.value;
  const selectedId = model.selected.value;
  const selected = artwork.find((shape) => shape.id === selectedId);
  const readOnly = props.readOnly === true;
  const textEdit = model.text.value;
  const activeTool = session.activeTool;
  // The open Pen path repaints the canvas as it changes.
  void model.penPath.value;
  const expanded = useMemo(() => {
    try {
      return expandSymbolArtwork({ symbols: [...symbols] }, artwork, context?.artworkFrame ?? 0);
    } catch {
      return [];
    }
  }, [artwork, symbols, context]);
  session.shown = { artwork: expanded, assets, background: context?.background ?? '#ffffff' };

  useEffect(() => {
    const element = session.canvas.current;
    const ctx = element?.getContext('2d');
    if (!element || !ctx) return;
    paintSymbolArtwork(element, ctx, {
      view,
      base: session.base,
      context,
      assets,
      expanded,
      artwork,
      tracks: props.playbackTracks,
      text: textEdit,
      tool: activeTool,
      draft: session.draft(),
      pencil: session.pencil(),
      stroke: drawing.stroke.value,
      lineWidth: drawing.lineWidth.value,
      outline: props.outline ?? null,
      checked,
      selected,
      redraw: session.redraw,
    });
  });

  const pending = model.changed;
  const disabled = readOnly || isolation !== null;
  const regionLabel = props.isolated ? 'Edit isolated symbol group' : 'Edit symbol artwork';
  const canvas = session.canvas.current;
  return (
    <section class={`symbol-artwork-editor${props.embedded ? ' embedded' : ''}${fills ? ' fills' : ''}`} aria-label={regionLabel} onKeyDown={session.onKeyDown}>
      {props.returnName !== undefined && (
        <button type="button" disabled={pending} title={pending ? SYMBOL_CHANGES_PENDING : undefined} onClick={() => props.returnTo?.()}>
          Return to {props.returnName}
        </button>
      )}
      {props.isolated && <p class="symbol-editor-note">Only the group's contents can be edited here; applying returns the changes to the enclosing draft.</p>}
      <SymbolArtworkBar session={session} view={view} disabled={disabled} />
      <div class="symbol-artwork-surface" ref={session.viewport.surface}>
      <canvas
        ref={session.canvas}
        class="symbol-artwork-canvas"
        width={canvasSize.width}
        height={canvasSize.height}
        tabIndex={0}
        aria-label="Symbol artwork canvas"
        aria-busy={model.painting.value}
        style={{
          ...(fills ? { width: `${canvasSize.width}px`, height: `${canvasSize.height}px` } : {}),
          ...(activeTool?.cursor ? { cursor: activeTool.cursor() } : {}),
        }}
        onPointerDown={session.onPointerDown}
        onPointerMove={session.onPointerMove}
        onPointerUp={session.onPointerUp}
        onPointerCancel={session.onPointerCancel}
        onWheel={session.onWheel}
        onDblClick={session.onDblClick}
      />
      {textEdit && canvas && (
        <CanvasTextEditor
          key={textEdit.serial}
          shape={textEdit.shape}
          view={textView(canvas, session.viewport.matrix())}
          width={canvas.clientWidth + 2 * CANVAS_BORDER}
          height={canvas.clientHeight + 2 * CANVAS_BORDER}
          initialPoint={textEdit.point}
          creating={textEdit.owner === undefined}
          operations={TEXT_OPERATIONS}
          preview={(shape) => model.previewText(shape)}
          apply={(shape, check) => model.finishText(shape, check)}
          cancel={() => model.cancelText()}
          outside={session.onPointerDown}
          insideSelector=".symbol-artwork-editor [data-canvas-text-properties]"
        />
      )}
      </div>
      {artwork.length === 0 && <p class="symbol-editor-note">{BLANK_KEY}</p>}
      <SymbolArtworkCommands session={session} model={model} disabled={disabled} selected={selected} typing={textEdit !== null} fill={drawing.fill.value} />
      <SymbolNestedControls session={session} model={model} symbols={symbols} disabled={disabled} selected={selected} pending={pending} navigate={props.navigate} />
      <SymbolHierarchyControls session={session} model={model} artwork={artwork} checked={checked} disabled={disabled} selected={selected} selectedId={selectedId} />
      {model.notice.value !== '' && (
        <p class="feedback" role="status">
          {model.notice.value}
        </p>
      )}
      {model.message.value !== '' && (
        <p class="feedback error" role="alert">
          {model.message.value}
        </p>
      )}
      {isolation && (
        <div class="symbol-isolation">
          <SymbolArtworkEditor model={isolation.model} symbols={symbols} assets={assets} drawing={drawing} embedded isolated onCancel={session.leaveIsolation} />
          <div class="symbol-editor-commands">
            <button type="button" onClick={session.applyIsolation}>Apply group changes</button>
            <button type="button" onClick={session.leaveIsolation}>Cancel group editing</button>
          </div>
        </div>
      )}
      {!props.embedded && (
        <div class="symbol-editor-footer">
          <button
            type="button"
            class="primary"
            disabled={isolation !== null || model.painting.value}
            title={isolation !== null ? 'Apply or cancel the group editing first.' : model.painting.value ? 'Wait until the painting finishes.' : undefined}
            onClick={session.applyDialog}
          >
            Apply symbol changes
          </button>
          <button type="button" onClick={session.cancelDialog}>Cancel symbol editing</button>
        </div>
      )}
    </section>
  );
}
