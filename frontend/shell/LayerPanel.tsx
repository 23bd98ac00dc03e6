// The "LAYER" property panel: the current layer's name with "Layer
// properties…", and the Layer organization and Folders blocks, folded until
// opened. Every organization button runs its command from the command table.
import { commandEnabled, commandLabel, commandTooltip, editorCommand, runCommand } from './commands';
import { LayerFolders } from './LayerFolders';
import { usePropertyPanel } from './PropertiesSidebar';
import { layerOrganizationCommandIds } from './timelineCommands';
import type { ShellState } from './shellState';

export function LayerPanelRegistration({ shell }: { shell: ShellState }) {
  usePropertyPanel('layer', { heading: 'LAYER', blocked: null, render: () => <LayerPanel shell={shell} /> });
  return null;
}

function CommandButton({ shell, id }: { shell: ShellState; id: string }) {
  const command = editorCommand(id);
  const context = { shell, origin: null };
  return (
    <button
      type="button"
      disabled={!commandEnabled(command, context)}
      title={commandTooltip(command, context)}
      onClick={(event) => runCommand(command, { shell, origin: event.currentTarget })}
    >
      {commandLabel(command, context)}
    </button>
  );
}

function LayerPanel({ shell }: { shell: ShellState }) {
  const state = shell.current.value.state;
  const layer = state.document.value.layers.find((candidate) => candidate.id === state.activeLayerId.value);
  return (
    <div class="layer-panel">
      <p class="layer-panel-name">{layer?.name ?? ''}</p>
      <CommandButton shell={shell} id="layerProperties" />
      <details class="layer-organization">
        <summary>Layer organization</summary>
        {layerOrganizationCommandIds.map((id) => (
          <CommandButton key={id} shell={shell} id={id} />
        ))}
      </details>
      <details class="layer-folders-block">
        <summary>Folders</summary>
        <LayerFolders shell={shell} />
      </details>
    </div>
  );
}
