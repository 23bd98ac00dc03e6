// The text area of one script preview text field.
import { useEffect, useRef } from 'preact/hooks';
import type { TextFieldOverlay } from './previewPanelRules';

/**
 * The text area of one preview text field, listed below the controls or, with
 * `placed`, drawn over the image at the text box's place and in its font;
 * Ctrl or Cmd + Enter delivers it.
 */
export function PreviewTextFieldArea({ binding, value, deliver, areas, placed, disabled }: {
  binding: string;
  value: string;
  deliver: (area: HTMLTextAreaElement | null) => void;
  areas: Map<string, HTMLTextAreaElement>;
  placed?: { overlay: TextFieldOverlay; width: number; height: number };
  /** Over the image, outside the input controls, the field follows their disabled state itself. */
  disabled?: boolean;
}) {
  const area = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    const element = area.current!;
    areas.set(binding, element);
    return () => void (areas.get(binding) === element && areas.delete(binding));
  }, [binding]);
  const percent = (part: number, whole: number) => `${(100 * part) / whole}%`;
  const style = placed && {
    left: percent(placed.overlay.x, placed.width),
    top: percent(placed.overlay.y, placed.height),
    width: percent(placed.overlay.width, placed.width),
    height: percent(placed.overlay.height, placed.height),
    fontFamily: placed.overlay.font,
    fontSize: `${(100 * placed.overlay.size) / placed.width}cqw`,
    fontWeight: placed.overlay.bold ? 'bold' : 'normal',
    fontStyle: placed.overlay.italic ? 'italic' : 'normal',
    textAlign: placed.overlay.align,
    color: placed.overlay.color,
  };
  return (
    <textarea
      ref={area}
      class={placed ? 'script-preview-text-overlay' : undefined}
      style={style || undefined}
      aria-label={placed ? `Text field ${binding}` : undefined}
      rows={1}
      disabled={disabled}
      defaultValue={value}
      onKeyDown={(event) => {
        if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
          event.preventDefault();
          deliver(area.current);
        }
      }}
    />
  );
}
