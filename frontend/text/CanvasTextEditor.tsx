// The on-canvas text editor: a region laid over the stage with an overlay
// canvas (box, corner handles, selection and caret) and a hidden text area
// that receives the keyboard, input methods and clipboard. The text area's
// content and selection are mirrored into the working shape through the
// editor model; pointer presses place the caret, select words and
// paragraphs, and drag the corners to set the wrap width. The handlers share
// one session (`textEditorSession`); the pointer is in `textEditorGestures`,
// the text area's input and keys in `textEditorInput`, the drawing in
// `textEditorOverlay`.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { transformPoint } from '../stage/stageView';
import { textOffsetAt, toShapePoint } from './textEditorGeometry';
import { areaDirection, createTextEditorSession, finish, paint, publish, syncArea, type CanvasTextEditorApi, type CanvasTextEditorProps, type TextEditorSession } from './textEditorSession';
import { pointerCancel, pointerDown, pointerMove, pointerUp } from './textEditorGestures';
import { beforeInput, input, keyDown, selectionChanged } from './textEditorInput';

export { RESIZE_CAPTURE_CHANGED, RESIZE_TEXT_CHANGED, RESIZE_VIEW_CHANGED } from './textEditorGestures';
export type { CanvasTextEditorApi, CanvasTextEditorProps } from './textEditorSession';

export const CARET_BLINK_MS = 530;
export const TEXT_PROPERTIES_SELECTOR = '#dock-body-text, [data-canvas-text-properties]';

const nextTick = (tick: number) => tick + 1;

const preventSubmit = (event: Event) => event.preventDefault();

/** Places the caret where the session opened: everything selected, the offset under the opening press, or the end. */
function placeOpeningCaret(session: TextEditorSession): void {
  const { model, latest } = session;
  const { selectAll, initialPoint, view } = latest.current;
  const content = model.content;
  if (selectAll) {
    model.start = 0;
    model.end = content.length;
  } else if (initialPoint) {
    try {
      const offset = textOffsetAt(model.operations, model.shape, toShapePoint(view, model.shape, transformPoint(view, initialPoint)));
      model.start = offset;
      model.end = offset;
    } catch {
      model.start = content.length;
      model.end = content.length;
    }
  }
}

/** Finishes the session when the focus or a press goes outside the editor and the elements that belong to it. */
function watchOutside(session: TextEditorSession): () => void {
  const outsideTarget = (target: EventTarget | null) => {
    if (!(target instanceof Node)) return false;
    if (session.region.current?.contains(target)) return false;
    if (target instanceof Element && target.closest(session.latest.current.insideSelector ?? TEXT_PROPERTIES_SELECTOR)) return false;
    return true;
  };
  const onDocumentPress = (event: PointerEvent) => {
    if (!outsideTarget(event.target)) return;
    if (!finish(session)) {
      event.preventDefault();
      event.stopPropagation();
    }
  };
  const onFocusIn = (event: FocusEvent) => {
    if (outsideTarget(event.target) && !session.model.finished) finish(session);
  };
  document.addEventListener('pointerdown', onDocumentPress, true);
  document.addEventListener('focusin', onFocusIn, true);
  return () => {
    document.removeEventListener('pointerdown', onDocumentPress, true);
    document.removeEventListener('focusin', onFocusIn, true);
  };
}

/** The element handlers of one editor, made once for its life. */
function editorHandlers(session: TextEditorSession) {
  const { model, blink, region, latest } = session;
  const onSelect = () => selectionChanged(session);
  return {
    onPointerDown: (event: PointerEvent) => pointerDown(session, event),
    onPointerMove: (event: PointerEvent) => pointerMove(session, event),
    onPointerUp: (event: PointerEvent) => pointerUp(session, event),
    onPointerCancel: (event: PointerEvent) => pointerCancel(session, event),
    onBeforeInput: () => beforeInput(session),
    onInput: (event: Event) => input(session, event),
    onSelect,
    onKeyDown: (event: KeyboardEvent) => keyDown(session, event),
    onKeyUp: (event: KeyboardEvent) => {
      event.stopPropagation();
      onSelect();
    },
    onCompositionStart: () => {
      model.composing = true;
    },
    onCompositionEnd: () => {
      model.composing = false;
      onSelect();
    },
    onFocus: () => {
      blink.focused = true;
      paint(session);
    },
    onBlur: (event: FocusEvent) => {
      blink.focused = false;
      paint(session);
      const next = event.relatedTarget;
      if (next instanceof Element && !region.current?.contains(next) && !next.closest(latest.current.insideSelector ?? TEXT_PROPERTIES_SELECTOR) && !model.finished) finish(session);
    },
  };
}

export function CanvasTextEditor(props: CanvasTextEditorProps) {
  const region = useRef<HTMLDivElement>(null);
  const overlay = useRef<HTMLCanvasElement>(null);
  const area = useRef<HTMLTextAreaElement>(null);
  const latest = useRef(props);
  latest.current = props;
  const [, setTick] = useState(0);
  const sessionRef = useRef<TextEditorSession | null>(null);
  sessionRef.current ??= createTextEditorSession(latest, { region, overlay, area }, () => setTick(nextTick));
  const session = sessionRef.current;
  const { model, blink } = session;
  const handlersRef = useRef<ReturnType<typeof editorHandlers> | null>(null);
  handlersRef.current ??= editorHandlers(session);
  const handlers = handlersRef.current;

  useLayoutEffect(() => {
    const element = area.current!;
    placeOpeningCaret(session);
    element.value = model.content;
    element.setSelectionRange(model.start, model.end);
    element.focus({ preventScroll: true });
    blink.focused = document.activeElement === element;
    publish(session);
    const api: CanvasTextEditorApi = {
      selectInspectorRange(source, start, end, direction = 'none') {
        if (source !== model.content) return;
        model.select(start, end, direction);
        syncArea(session);
        element.focus({ preventScroll: true });
      },
      properties(patch) {
        if (model.properties(patch)) syncArea(session);
        element.focus({ preventScroll: true });
      },
      format(patch) {
        model.format(patch);
        syncArea(session);
        element.focus({ preventScroll: true });
      },
      finish: () => finish(session),
    };
    if (props.controller) props.controller.current = api;
    const timer = window.setInterval(() => {
      blink.on = !blink.on;
      paint(session);
    }, CARET_BLINK_MS);
    const stopWatching = watchOutside(session);
    return () => {
      window.clearInterval(timer);
      stopWatching();
      if (props.controller && props.controller.current === api) props.controller.current = null;
    };
  }, []);

  useEffect(() => paint(session));

  const direction = areaDirection(model);
  session.rendered.error = model.error;
  session.rendered.direction = direction;
  return (
    <div
      ref={region}
      class="text-editing"
      role="region"
      aria-label="On-canvas text editing"
      style={{ position: 'absolute', inset: 0, cursor: 'text', touchAction: 'none' }}
      onPointerDown={handlers.onPointerDown}
      onPointerMove={handlers.onPointerMove}
      onPointerUp={handlers.onPointerUp}
      onPointerCancel={handlers.onPointerCancel}
    >
      <canvas ref={overlay} style={{ position: 'absolute', left: 0, top: 0, width: '100%', height: '100%', pointerEvents: 'none' }} />
      {/* The text area has a form of its own: after each change of a field outside any form, Chromium
          looks through all the page's form controls that have no form (the panels hold over a hundred),
          updating the layout for each, a few milliseconds per typed character; a field in a form has
          only its form's controls looked at. The form takes no box of its own and submits nothing. */}
      <form style={{ display: 'contents' }} onSubmit={preventSubmit}>
        <textarea
          ref={area}
          aria-label="Edit text on canvas"
          spellcheck={false}
          dir={direction}
          // Unwrapped, the page lays the text out in lines at its line feeds only, not one line per character of the 1-pixel box.
          wrap="off"
          // Without scroll bars the page repaints little of the text area when a key scrolls it to the caret.
          style={{ position: 'absolute', left: 0, top: 0, width: '1px', height: '1px', opacity: 0, pointerEvents: 'none', resize: 'none', border: 0, padding: 0, overflow: 'hidden' }}
          onBeforeInput={handlers.onBeforeInput}
          onInput={handlers.onInput}
          onSelect={handlers.onSelect}
          onKeyDown={handlers.onKeyDown}
          onKeyUp={handlers.onKeyUp}
          onPointerUp={handlers.onSelect}
          onCompositionStart={handlers.onCompositionStart}
          onCompositionEnd={handlers.onCompositionEnd}
          onFocus={handlers.onFocus}
          onBlur={handlers.onBlur}
        />
      </form>
      {model.error !== '' && (
        <p role="alert" class="text-editing-alert" style={{ position: 'absolute', left: '10px', bottom: '10px', maxWidth: '80%', margin: 0, padding: '4px 8px', color: '#ffd5d5', background: '#482b30' }}>
          {model.error}
        </p>
      )}
    </div>
  );
}
