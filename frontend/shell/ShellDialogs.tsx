// The dialogs and screens the editor shell opens over its workspace, one at
// a time, chosen by the shell's dialog state; closing any of them returns the
// focus to where it was.
import type { ComponentChildren } from 'preact';
import { AboutScreen, EditorHelpDialog, PluginsScreen, UpdateScreen } from './DesktopScreens';
import { Dialog, restoreEditorFocus } from './dialogs';
import { PreferencesDialog } from './PreferencesDialog';
import { CloseDocumentDialog, ProjectFileDialog } from './ProjectDialogs';
import { ScenesDialog } from './ScenesDialog';
import { ExportDialog } from './ExportDialog';
import { shellPlayback } from './playback';
import { TestMovieDialog } from './TestMovieDialog';
import { EmbedFontDialog } from '../text/EmbedFontDialog';
import { AudioImportDialog } from '../sound/AudioImportDialog';
import { AudioClipsDialog } from '../sound/AudioClipsDialog';
import { AudioPreviewHost, audioPreviewTitle } from './AudioPreviewHost';
import { audioImportChosenFile, importAudio } from './importAudio';
import { embedProjectFont } from './embedProjectFont';
import { FrameAnnotationDialog } from './FrameAnnotationDialog';
import { ProgramCheckDialog } from './ProgramCheckDialog';
import { ScriptPreviewDialog } from './ScriptPreviewDialog';
import { ShapeHintsDialog } from './ShapeHintsDialog';
import { MaskPreviewHost } from './MaskPreviewHost';
import { TweenSettingsDialog } from './TweenSettingsDialog';
import { LiveCommandDialogs } from './LiveCommandDialogs';
import { ConvertSymbolDialog } from './ConvertSymbolDialog';
import { CrossLayerGroupDialog } from './CrossLayerGroupDialog';
import { LayerPropertiesDialog } from './LayerPropertiesDialog';
import { TraceBitmapDialog } from '../selection/TraceBitmapDialog';
import { traceEnvironment } from './importCommands';
import { ShortcutEditor } from './ShortcutEditor';
import { working, type ShellState } from './shellState';
import { WorkspacesEditor } from './WorkspacesEditor';

function closeDialogs(shell: ShellState): void {
  const back = shell.dialogReturn.value;
  shell.dialog.value = null;
  shell.desktopScreen.value = null;
  shell.workspacesOpen.value = false;
  shell.shortcutsOpen.value = false;
  shell.dialogReturn.value = null;
  restoreEditorFocus(shell, back);
}

function TraceBitmapFrame({ title, onClose, footer, children }: { title: string; onClose: () => void; footer: ComponentChildren; children: ComponentChildren }) {
  return (
    <Dialog kind="trace-bitmap" title={title} focus=".trace-detail" onClose={onClose} footer={footer}>
      {children}
    </Dialog>
  );
}

export function ShellDialogs({ shell }: { shell: ShellState }) {
  const close = () => closeDialogs(shell);
  const dialog = shell.dialog.value;
  const screen = shell.desktopScreen.value;
  return (
    <>
      {dialog === 'preferences' && <PreferencesDialog shell={shell} onClose={close} />}
      {dialog === 'scenes' && <ScenesDialog shell={shell} onClose={close} />}
      {dialog === 'export' && <ExportDialog shell={shell} onClose={close} />}
      {dialog === 'layerProperties' && <LayerPropertiesDialog shell={shell} onClose={close} />}
      {dialog === 'crossLayerGroup' && <CrossLayerGroupDialog shell={shell} onClose={close} />}
      {dialog === 'convertSymbol' && <ConvertSymbolDialog shell={shell} onClose={close} />}
      {dialog === 'frameAnnotation' && <FrameAnnotationDialog shell={shell} onClose={close} />}
      {dialog === 'programCheck' && <ProgramCheckDialog shell={shell} onClose={close} />}
      {dialog === 'scriptPreview' && <ScriptPreviewDialog shell={shell} onClose={close} />}
      {dialog === 'fontImport' && (
        <Dialog kind="embed-font-dialog" title="Embed project font" closeLabel="Close Embed project font" focus=".embed-font-file" onClose={close}>
          <EmbedFontDialog importFile={(file, name) => embedProjectFont(shell, file, name)} />
        </Dialog>
      )}
      {dialog === 'audioImport' && (
        <Dialog kind="audio-import-dialog" title="Import audio" closeLabel="Close Import audio" focus=".audio-import-file" onClose={close}>
          <AudioImportDialog importFile={(file, signal) => importAudio(shell, file, signal)} initialFile={audioImportChosenFile(shell)} />
        </Dialog>
      )}
      {dialog === 'audioPreview' && (
        <Dialog kind="audio-preview-dialog" title={audioPreviewTitle(shell)} focus=".audio-preview-form input, .audio-preview-form select" onClose={close}>
          <AudioPreviewHost shell={shell} />
        </Dialog>
      )}
      {dialog === 'audioClips' && (
        <Dialog kind="audio-clips-dialog" title="Edit audio clips" closeLabel="Close Edit audio clips" focus=".audio-clip-add" onClose={close}>
          <AudioClipsDialog store={shell.current.value} busy={() => working(shell)} />
        </Dialog>
      )}
      {dialog === 'timelineTween' && <TweenSettingsDialog shell={shell} onClose={close} />}
      <LiveCommandDialogs shell={shell} />
      {dialog === 'shapeHints' && <ShapeHintsDialog shell={shell} onClose={close} />}
      {dialog === 'maskPreview' && <MaskPreviewHost shell={shell} onClose={close} />}
      {shellPlayback(shell).testMovie.value !== null && <TestMovieDialog shell={shell} />}
      {dialog === 'traceBitmap' && (
        <TraceBitmapDialog
          store={shell.current.value}
          environment={traceEnvironment(shell)}
          Frame={TraceBitmapFrame}
          onClose={close}
        />
      )}
      {dialog === 'help' && <EditorHelpDialog onClose={close} />}
      {(dialog === 'save' || dialog === 'open') && <ProjectFileDialog shell={shell} kind={dialog} />}
      {dialog === 'closeDocument' && <CloseDocumentDialog shell={shell} />}
      {screen === 'about' && <AboutScreen onClose={close} />}
      {screen === 'plugins' && <PluginsScreen onClose={close} />}
      {screen === 'update' && <UpdateScreen shell={shell} onClose={close} />}
      {shell.workspacesOpen.value && (
        <Dialog kind="workspaces" title="Workspaces" focus=".workspace-select" onClose={close}>
          <WorkspacesEditor shell={shell} onApplied={close} />
        </Dialog>
      )}
      {shell.shortcutsOpen.value && (
        <Dialog kind="shortcut-editor" title="Keyboard Shortcuts" focus=".shortcut-command" onClose={close}>
          <ShortcutEditor shell={shell} />
        </Dialog>
      )}
    </>
  );
}
