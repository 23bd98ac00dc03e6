// The local script tools of the symbol timeline editor: "Edit local frame
// source" and "Inspect local timeline scripts" with the tool's alert. The
// frame source editor and the script inspector come from scripting; without
// them the two actions stay disabled.
import { localScriptToolsDisabled, type LocalToolsRule } from '../symbols/localFrameSource';

/** The scripting side of the tools: opens the frame source editor or the script inspector on the draft. */
export interface LocalScriptActions {
  editSource(): void;
  inspect(): void;
}

export function SymbolLocalScriptTools({ rule, actions, alert }: { rule: Omit<LocalToolsRule, 'scripting'>; actions?: LocalScriptActions; alert?: string }) {
  const disabled = localScriptToolsDisabled({ ...rule, scripting: actions !== undefined });
  return (
    <div class="symbol-local-scripts">
      <button type="button" disabled={disabled} onClick={() => actions?.editSource()}>
        Edit local frame source
      </button>
      <button type="button" disabled={disabled} onClick={() => actions?.inspect()}>
        Inspect local timeline scripts
      </button>
      {alert ? (
        <p class="hint" role="alert">
          {alert}
        </p>
      ) : null}
    </div>
  );
}
