// The dialog frames of the live commands: each is mounted only while the
// window's command mode is its own and the command's record is set, and
// closing it (close button, Escape) ends the command.
import { Dialog } from './dialogs';
import { liveCommandRecord } from '../live-motion/liveCommand';
import { RemoveLiveTweenDialog } from '../live-motion/RemoveLiveTweenDialog';
import { LivePreviewDialog } from '../live-motion/LivePreviewDialog';
import { CreateLiveTweenDialog } from '../live-motion/CreateLiveTweenDialog';
import type { LiveCreateRecord } from '../live-motion/createLiveTween';
import { LiveMovieDialog } from '../live-motion/LiveMovieDialog';
import { EditLiveTweenDialog } from '../live-motion/EditLiveTweenDialog';
import type { LiveEditRecord } from '../live-motion/editLiveTween';
import type { RemovalRecord } from '../live-motion/liveTweenRemoval';
import { LiveSplitDialog, ROOT_SPLIT_DIALOG } from '../live-motion/LiveSplitDialog';
import type { RootSplitRecord } from '../live-motion/liveRootSplit';
import {
  kindSplitTitle,
  LiveGraphicSplitDialog,
  LiveGroupSplitDialog,
  LiveMovieSplitDialog,
  LiveNestedMovieSplitDialog,
} from '../live-motion/LiveKindSplitDialog';
import type { KindSplitRecord } from '../live-motion/liveKindSplit';
import { liveCommandHost } from './liveCommandHost';
import type { ShellState } from './shellState';

const KIND_DIALOGS = {
  group: LiveGroupSplitDialog,
  graphic: LiveGraphicSplitDialog,
  movie: LiveMovieSplitDialog,
  'movie-tree': LiveNestedMovieSplitDialog,
};

export function LiveCommandDialogs({ shell }: { shell: ShellState }) {
  const host = liveCommandHost(shell);
  const record = liveCommandRecord(host).value;
  const mode = shell.dialog.value;
  if (!record || record.mode !== mode) return null;
  const close = () => record.close();
  if (mode === 'liveCreate') {
    const creation = record as LiveCreateRecord;
    return (
      <Dialog kind="live-tween-dialog" title="Create live tween" focus=".live-tween-start" onClose={close}>
        <CreateLiveTweenDialog snapshot={creation.snapshot} at={creation.at} track={creation.track} apply={creation.apply} />
      </Dialog>
    );
  }
  if (mode === 'liveEdit') {
    const edit = record as LiveEditRecord;
    return (
      <Dialog kind="live-tween-dialog" title="Edit live tween" focus=".live-edit-recipe:checked:not(:disabled)" onClose={close}>
        <EditLiveTweenDialog snapshot={edit.snapshot} at={edit.at} track={edit.track} apply={edit.apply} />
      </Dialog>
    );
  }
  if (mode === 'liveRemove') {
    const removal = record as RemovalRecord;
    return (
      <Dialog kind="live-remove-dialog" title="Remove live tween" focus=".live-remove-row:checked:not(:disabled)" onClose={close}>
        <RemoveLiveTweenDialog snapshot={removal.snapshot} at={removal.at} track={removal.track} apply={removal.apply} />
      </Dialog>
    );
  }
  if (mode === 'liveSplit' && record.subMode === 'root') {
    const split = record as RootSplitRecord;
    return (
      <Dialog kind="live-split-dialog" title="Insert live tween key" focus=".live-split-frame" onClose={close}>
        <LiveSplitDialog
          kind={ROOT_SPLIT_DIALOG}
          snapshot={split.snapshot}
          at={split.at}
          track={split.track}
          insert={(choices) => split.apply(choices.at, choices.ids, choices.recheck)}
        />
      </Dialog>
    );
  }
  if (mode === 'liveSplit' && record.subMode !== undefined) {
    const split = record as KindSplitRecord;
    const KindDialog = KIND_DIALOGS[split.kind];
    return (
      <Dialog kind="live-split-dialog" title={kindSplitTitle(split.kind)} focus=".live-split-frame" onClose={close}>
        <KindDialog
          snapshot={split.snapshot}
          at={split.at}
          track={split.track}
          apply={split.apply}
          prepare={split.prepare}
          validate={split.validate}
        />
      </Dialog>
    );
  }
  if (mode === 'liveMovie') {
    return (
      <Dialog kind="live-movie-dialog" title="Test live movie" focus=".live-movie-clocks" onClose={close}>
        <LiveMovieDialog snapshot={record.snapshot} at={record.at} validate={record.validate} close={close} />
      </Dialog>
    );
  }
  if (mode === 'livePreview') {
    return (
      <Dialog kind="live-preview-dialog" title="Preview live timeline" focus=".live-preview-frame" onClose={close}>
        <LivePreviewDialog snapshot={record.snapshot} at={record.at} validate={record.validate} />
      </Dialog>
    );
  }
  return null;
}
