// The dialog frames of the live commands: each is mounted only while the
// window's command mode is its own and the command's record is set, and
// closing it (close button, Escape) ends the command.
import { Dialog } from './dialogs';
import type { ComponentChildren } from 'preact';
import { liveCommandRecord, type LiveCommandRecord } from '../live-motion/liveCommand';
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

/** A live command's dialog frame: its kind, its title and the control focused first. */
type DialogFrame = readonly [kind: string, title: string, focus: string];

export function LiveCommandDialogs({ shell }: { shell: ShellState }) {
  const host = liveCommandHost(shell);
  const record = liveCommandRecord(host).value;
  const mode = shell.dialog.value;
  if (!record || record.mode !== mode) return null;
  const close = () => record.close();
  const shown = commandDialog(mode, record, close);
  if (!shown) return null;
  const [kind, title, focus] = shown.frame;
  return (
    <Dialog kind={kind} title={title} focus={focus} onClose={close}>
      {shown.body}
    </Dialog>
  );
}

/** The frame and the body of the command's dialog; none while the record has no dialog of its own. */
function commandDialog(mode: LiveCommandRecord['mode'], record: LiveCommandRecord, close: () => void): { frame: DialogFrame; body: ComponentChildren } | null {
  if (mode === 'liveCreate') {
    const creation = record as LiveCreateRecord;
    return {
      frame: ['live-tween-dialog', 'Create live tween', '.live-tween-start'],
      body: <CreateLiveTweenDialog snapshot={creation.snapshot} at={creation.at} track={creation.track} apply={creation.apply} />,
    };
  }
  if (mode === 'liveEdit') {
    const edit = record as LiveEditRecord;
    return {
      frame: ['live-tween-dialog', 'Edit live tween', '.live-edit-recipe:checked:not(:disabled)'],
      body: <EditLiveTweenDialog snapshot={edit.snapshot} at={edit.at} track={edit.track} apply={edit.apply} />,
    };
  }
  if (mode === 'liveRemove') {
    const removal = record as RemovalRecord;
    return {
      frame: ['live-remove-dialog', 'Remove live tween', '.live-remove-row:checked:not(:disabled)'],
      body: <RemoveLiveTweenDialog snapshot={removal.snapshot} at={removal.at} track={removal.track} apply={removal.apply} />,
    };
  }
  if (mode === 'liveSplit' && record.subMode === 'root') {
    const split = record as RootSplitRecord;
    return {
      frame: ['live-split-dialog', 'Insert live tween key', '.live-split-frame'],
      body: (
        <LiveSplitDialog
          kind={ROOT_SPLIT_DIALOG}
          snapshot={split.snapshot}
          at={split.at}
          track={split.track}
          insert={(choices) => split.apply(choices.at, choices.ids, choices.recheck)}
        />
      ),
    };
  }
  if (mode === 'liveSplit' && record.subMode !== undefined) {
    const split = record as KindSplitRecord;
    const KindDialog = KIND_DIALOGS[split.kind];
    return {
      frame: ['live-split-dialog', kindSplitTitle(split.kind), '.live-split-frame'],
      body: <KindDialog snapshot={split.snapshot} at={split.at} track={split.track} apply={split.apply} prepare={split.prepare} validate={split.validate} />,
    };
  }
  if (mode === 'liveMovie') {
    return {
      frame: ['live-movie-dialog', 'Test live movie', '.live-movie-clocks'],
      body: <LiveMovieDialog snapshot={record.snapshot} at={record.at} validate={record.validate} close={close} />,
    };
  }
  if (mode === 'livePreview') {
    return {
      frame: ['live-preview-dialog', 'Preview live timeline', '.live-preview-frame'],
      body: <LivePreviewDialog snapshot={record.snapshot} at={record.at} validate={record.validate} />,
    };
  }
  return null;
}
