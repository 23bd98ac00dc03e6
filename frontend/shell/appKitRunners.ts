// The app build kit buttons of the Export dialog (browser only): the kit of
// the document as it is now, downloaded as a ZIP once it is complete.
import { createProjectAppArchive, type AppKind } from '../export/appKits';
import { downloadBlob, type ExportButton } from './exportJob';

export const APP_KITS: readonly { kind: AppKind; exportKind: 'windows-app' | 'android-app' | 'ios-app'; name: string; legend: string; note: string }[] = [
  {
    kind: 'windows', exportKind: 'windows-app', name: 'Windows', legend: 'Windows desktop app',
    note: 'Build the full animation as a standalone Windows app. Requires the Rust compiler, the Microsoft C++ Build Tools and the Microsoft Edge WebView2 Runtime. Build and signing instructions are included.',
  },
  {
    kind: 'android', exportKind: 'android-app', name: 'Android', legend: 'Android app',
    note: 'Build the full animation as an Android app. Requires JDK 17, Gradle and the Android SDK. Build and signing instructions are included.',
  },
  { kind: 'ios', exportKind: 'ios-app', name: 'iOS', legend: 'iPhone and iPad app', note: 'Build the full animation in Xcode on a Mac. Build and signing instructions are included.' },
];

export function appKitButton(kind: AppKind): ExportButton {
  const { name } = APP_KITS.find((kit) => kit.kind === kind)!;
  return {
    label: `Export ${name} app build kit…`,
    cancelled: `${name} app build kit cancelled.`,
    browserOnly: true,
    changed: () => `The project changed during export. Export the ${name} app again.`,
    async run(job) {
      job.status(`Preparing ${name} app build kit…`);
      const { filename, blob } = await createProjectAppArchive(job.project, kind, job.signal);
      job.validate();
      downloadBlob(blob, filename);
      return `Exported ${name} app build kit`;
    },
  };
}
