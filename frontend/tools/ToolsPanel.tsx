// The tools panel: one button per tool of the tool table, the current one
// pressed. Arrow keys move between the enabled buttons (wrapping), Home and
// End go to the ends, and Escape hands the focus back to the stage.
import { DRAWING_TOOL_IDS, drawingTools, type ToolId } from './toolTable';
import './toolsPanel.css';

export interface ToolsPanelProps {
  tool: ToolId;
  /** Drawing jobs are queued: only the drawing tools can be chosen. */
  queued: boolean;
  /** The formatted binding of a tool's command, or empty. */
  bindingText(id: ToolId): string;
  choose(id: ToolId): void;
  /** No gesture, Pen path, queued job, text edit or dialog holds the stage. */
  stageFree(): boolean;
}

/** Why a tool other than a drawing tool cannot be chosen while drawings are queued. */
export const QUEUED_TOOL_REASON = 'Wait until the drawings on the stage are resolved; meanwhile only drawing tools can be chosen.';

function moveFocus(event: KeyboardEvent): void {
  const panel = (event.currentTarget as HTMLElement).closest('.drawing-tool-buttons');
  const buttons = [...(panel?.querySelectorAll<HTMLButtonElement>('button[data-drawing-tool]') ?? [])].filter((button) => !button.disabled);
  const index = buttons.indexOf(event.currentTarget as HTMLButtonElement);
  if (buttons.length === 0) return;
  const target =
    event.key === 'Home' ? 0 : event.key === 'End' ? buttons.length - 1 : event.key === 'ArrowUp' || event.key === 'ArrowLeft' ? (index - 1 + buttons.length) % buttons.length : (index + 1) % buttons.length;
  buttons[target].focus();
}

export function ToolsPanel({ tool, queued, bindingText, choose, stageFree }: ToolsPanelProps) {
  return (
    <div class="drawing-tool-buttons" role="toolbar" aria-orientation="vertical" aria-label="Tools">
      {drawingTools.map((row) => {
        const binding = bindingText(row.id);
        const chosen = row.id === tool;
        const waiting = queued && !DRAWING_TOOL_IDS.has(row.id);
        const name = binding === '' ? row.label : `${row.label} (${binding})`;
        return (
          <button
            key={row.id}
            type="button"
            class={chosen ? 'drawing-tool chosen' : 'drawing-tool'}
            data-drawing-tool={row.id}
            aria-label={row.label}
            aria-pressed={chosen}
            title={waiting ? `${name}: ${QUEUED_TOOL_REASON}` : name}
            disabled={waiting}
            onClick={() => choose(row.id)}
            onKeyDown={(event) => {
              if (['ArrowUp', 'ArrowLeft', 'ArrowDown', 'ArrowRight', 'Home', 'End'].includes(event.key)) {
                event.preventDefault();
                event.stopPropagation();
                moveFocus(event);
              } else if (event.key === 'Escape' && stageFree()) {
                event.preventDefault();
                event.stopPropagation();
                document.getElementById('drawing-stage')?.focus({ preventScroll: true });
              }
            }}
          >
            <span aria-hidden="true">{row.icon}</span>
          </button>
        );
      })}
    </div>
  );
}
