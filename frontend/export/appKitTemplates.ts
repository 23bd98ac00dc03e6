// The files of each app build kit, filled in from the prepared app (title,
// stem, identifier digest, page and player script): a desktop web-view shell
// project for Windows, a Gradle project for Android and an Xcode project for
// iPhone and iPad, each with its read-me of build and signing steps.
import { KIT_SOUND_NOT_INCLUDED } from './soundNotice';

/** What every kit is made from. */
export interface PreparedApp {
  title: string;
  stem: string;
  /** 32 hexadecimal digits identifying the document. */
  digest: string;
  width: number;
  height: number;
  /** The player page, loading "./player.js". */
  page: string;
  /** The player script with the animation record. */
  script: string;
  /** The document has sound, which the player leaves out. */
  hasSound: boolean;
}

/** A kit's archive name and its files by path, in archive order. */
export interface KitFiles {
  filename: string;
  files: Map<string, string | Uint8Array>;
}

export const APP_ID_PREFIX = 'app.tavrin.player';

export const APP_POLICY =
  "default-src 'none'; script-src 'self'; style-src 'unsafe-inline'; img-src data: blob:; font-src data: blob:; connect-src 'none'; base-uri 'none'; form-action 'none'";

const xml = (text: string) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

/** Text for an Android string resource: XML escapes, then the resource format's own escapes for quotes, backslashes and a leading @ or ?. */
export function androidString(text: string): string {
  const escaped = text.replace(/\\/g, '\\\\').replace(/'/g, "\\'").replace(/"/g, '\\"');
  return xml(escaped).replace(/^([@?])/, '\\$1');
}

/** Html and body fill the window without scrolling; the canvas as wide as the window allows at the document's aspect. */
function fullWindowStyle(app: PreparedApp): string {
  return `<style>html,body{width:100%;height:100%;margin:0;overflow:hidden}body{display:grid;place-items:center;grid-template-rows:minmax(0,1fr)}canvas{width:min(100vw,calc(100vh * ${app.width} / ${app.height}));height:auto;max-width:none;max-height:none}</style>`;
}

/** The page with the policy as a meta element and the full-window style in its head. */
function mobilePage(app: PreparedApp, policy: string, page = app.page): string {
  const meta = `<meta http-equiv="Content-Security-Policy" content="${xml(policy)}">`;
  return page.replace('<meta charset="utf-8">', () => `<meta charset="utf-8">\n${meta}`).replace('</head>', () => `${fullWindowStyle(app)}\n</head>`);
}

const steps = (lines: readonly string[]) => lines.map((line, index) => `${index + 1}. ${line}`).join('\n');

function readMe(app: PreparedApp, kit: string, numbered: readonly string[]): string {
  return [
    `${app.title}: ${kit}`,
    '',
    steps(numbered),
    '',
    'This kit contains no signing credential and no installer or store package: sign the app with your own certificate or account.',
    'The player needs no network: the animation, its pictures and its fonts are inside the app.',
    ...(app.hasSound ? [KIT_SOUND_NOT_INCLUDED] : []),
    '',
  ].join('\n');
}

// ---- Windows ----

/** The product name: characters Windows refuses in file names as spaces, runs of spaces collapsed. */
export function windowsProductName(title: string): string {
  const name = title.replace(/[\\/:*?"<>|]/g, ' ').replace(/ +/g, ' ').trim();
  return name === '' ? 'Tavrin animation' : name;
}

export function windowsKitFiles(app: PreparedApp, icons: { ico: Uint8Array; png: Uint8Array }): KitFiles {
  const config = {
    $schema: 'https://schema.tauri.app/config/2',
    productName: windowsProductName(app.title),
    version: '1.0.0',
    identifier: `${APP_ID_PREFIX}.project-${app.digest}`,
    build: { frontendDist: ['index.html', 'player.js'] },
    app: {
      withGlobalTauri: false,
      security: { csp: APP_POLICY, capabilities: [] },
      windows: [{ title: app.title, width: 960, height: 640 }],
    },
    bundle: { active: false, icon: ['icon.ico', 'icon.png'] },
  };
  const files = new Map<string, string | Uint8Array>([
    ['BUILD.txt', readMe(app, 'Windows desktop app build kit', [
      'Extract this ZIP into an empty folder.',
      'Install the Rust tool chain (https://rustup.rs) with the MSVC target, the Microsoft C++ Build Tools ("Desktop development with C++") and the Microsoft Edge WebView2 Runtime (https://developer.microsoft.com/microsoft-edge/webview2/). See https://v2.tauri.app/start/prerequisites/.',
      'Open a terminal in the folder and run "cargo build" for a debug build or "cargo build --release" for a release build. The first build completes Cargo.lock with the resolved dependencies.',
      'Run target\\release\\tavrin-project-player.exe (or target\\debug\\…) to play the animation in its own window.',
      'Sign the executable with your own code-signing certificate, for example "signtool sign /fd SHA256 /a target\\release\\tavrin-project-player.exe".',
    ])],
    ['Cargo.toml', [
      '[package]', 'name = "tavrin-project-player"', 'version = "1.0.0"', 'edition = "2021"', 'publish = false', '',
      '[[bin]]', 'name = "tavrin-project-player"', 'path = "main.rs"', '',
      '[build-dependencies]', 'tauri-build = { version = "2", features = [] }', '',
      '[dependencies]', 'tauri = { version = "2", features = [] }', '',
    ].join('\n')],
    ['Cargo.lock', [
      '# This file is automatically @generated by Cargo.', '# It is not intended for manual editing.', 'version = 4', '',
      '[[package]]', 'name = "tavrin-project-player"', 'version = "1.0.0"', '',
    ].join('\n')],
    ['build.rs', 'fn main() {\n    tauri_build::build()\n}\n'],
    ['main.rs', [
      '// Opens the player page in a window of the web-view shell with the compiled configuration (tauri.conf.json).',
      '#![cfg_attr(not(debug_assertions), windows_subsystem = "windows")]', '',
      'fn main() {', '    tauri::Builder::default()', '        .run(tauri::generate_context!())', '        .expect("the player window could not be opened");', '}', '',
    ].join('\n')],
    ['tauri.conf.json', `${JSON.stringify(config, null, 2)}\n`],
    ['index.html', app.page],
    ['player.js', app.script],
    ['icon.ico', icons.ico],
    ['icon.png', icons.png],
  ]);
  return { filename: `${app.stem}-windows-app.zip`, files };
}

// ---- Android ----

const ANDROID_ACTIVITY = `package app.tavrin.player;

import android.app.Activity;
import android.graphics.Color;
import android.graphics.Insets;
import android.net.Uri;
import android.os.Build;
import android.os.Bundle;
import android.view.WindowInsets;
import android.webkit.WebResourceRequest;
import android.webkit.WebResourceResponse;
import android.webkit.WebSettings;
import android.webkit.WebView;
import android.webkit.WebViewClient;
import java.io.ByteArrayInputStream;
import java.io.IOException;

/** A full-screen web view that plays the bundled animation and loads nothing else. */
public final class PlayerActivity extends Activity {
    private static final String ORIGIN_HOST = "appassets.androidplatform.net";
    private WebView view;

    @Override
    protected void onCreate(Bundle state) {
        super.onCreate(state);
        view = new WebView(this);
        view.setBackgroundColor(Color.rgb(0x20, 0x23, 0x2a));
        view.setOnApplyWindowInsetsListener((target, insets) -> {
            if (Build.VERSION.SDK_INT >= 30) {
                Insets bars = insets.getInsets(WindowInsets.Type.systemBars() | WindowInsets.Type.displayCutout());
                target.setPadding(bars.left, bars.top, bars.right, bars.bottom);
            } else {
                target.setPadding(insets.getSystemWindowInsetLeft(), insets.getSystemWindowInsetTop(), insets.getSystemWindowInsetRight(), insets.getSystemWindowInsetBottom());
            }
            return insets;
        });
        WebSettings settings = view.getSettings();
        settings.setJavaScriptEnabled(true);
        settings.setAllowFileAccess(false);
        settings.setAllowContentAccess(false);
        settings.setMixedContentMode(WebSettings.MIXED_CONTENT_NEVER_ALLOW);
        settings.setUseWideViewPort(true);
        view.setWebViewClient(new WebViewClient() {
            @Override
            public WebResourceResponse shouldInterceptRequest(WebView webView, WebResourceRequest request) {
                return answer(request);
            }

            @Override
            public boolean shouldOverrideUrlLoading(WebView webView, WebResourceRequest request) {
                return true;
            }
        });
        setContentView(view);
        view.loadUrl("https://" + ORIGIN_HOST + "/index.html");
    }

    /** The page and its script from the app's assets; every other request gets an empty 404 answer. */
    private WebResourceResponse answer(WebResourceRequest request) {
        Uri url = request.getUrl();
        String path = url.getPath();
        boolean ours = "GET".equals(request.getMethod()) && "https".equals(url.getScheme()) && ORIGIN_HOST.equals(url.getHost());
        String type = "/index.html".equals(path) ? "text/html" : "/player.js".equals(path) ? "text/javascript" : null;
        if (ours && type != null) {
            try {
                return new WebResourceResponse(type, "UTF-8", getAssets().open(path.substring(1)));
            } catch (IOException missing) {
                // Answered as not found below.
            }
        }
        WebResourceResponse notFound = new WebResourceResponse("text/plain", "UTF-8", new ByteArrayInputStream(new byte[0]));
        notFound.setStatusCodeAndReasonPhrase(404, "Not Found");
        return notFound;
    }

    @Override
    protected void onPause() {
        view.onPause();
        super.onPause();
    }

    @Override
    protected void onResume() {
        super.onResume();
        view.onResume();
    }

    @Override
    protected void onDestroy() {
        view.destroy();
        super.onDestroy();
    }
}
`;

const ANDROID_MANIFEST = `<?xml version="1.0" encoding="utf-8"?>
<manifest xmlns:android="http://schemas.android.com/apk/res/android">
    <application
        android:allowBackup="false"
        android:icon="@drawable/app_icon"
        android:label="@string/app_name"
        android:theme="@android:style/Theme.Material.NoActionBar.Fullscreen"
        android:usesCleartextTraffic="false">
        <activity
            android:name=".PlayerActivity"
            android:exported="true"
            android:configChanges="orientation|screenSize|screenLayout|keyboard|keyboardHidden">
            <intent-filter>
                <action android:name="android.intent.action.MAIN" />
                <category android:name="android.intent.category.LAUNCHER" />
            </intent-filter>
        </activity>
    </application>
</manifest>
`;

const ANDROID_BUILD = `plugins {
    id 'com.android.application' version '8.13.2'
}

def appProperties = new Properties()
file('project-app.properties').withInputStream { appProperties.load(it) }

android {
    namespace 'app.tavrin.player'
    compileSdk 36
    buildToolsVersion '35.0.0'

    defaultConfig {
        applicationId appProperties.getProperty('applicationId')
        minSdk 26
        targetSdk 36
        versionCode 1
        versionName '1.0.0'
    }

    compileOptions {
        sourceCompatibility JavaVersion.VERSION_17
        targetCompatibility JavaVersion.VERSION_17
    }
}
`;

const ANDROID_SETTINGS = `pluginManagement {
    repositories {
        google()
        mavenCentral()
        gradlePluginPortal()
    }
}

dependencyResolutionManagement {
    repositories {
        google()
        mavenCentral()
    }
}

rootProject.name = 'tavrin-project-player'
`;

export function androidKitFiles(app: PreparedApp, icon: Uint8Array): KitFiles {
  const files = new Map<string, string | Uint8Array>([
    ['BUILD.txt', readMe(app, 'Android app build kit', [
      'Extract this ZIP into an empty folder.',
      'Install JDK 17, Gradle 8.13 or later and the Android SDK with platform 36 and build tools 35.0.0 (https://developer.android.com/studio), and point ANDROID_HOME at the SDK.',
      'In the folder run "gradle assembleDebug" for a debug build or "gradle assembleRelease" for a release build (or open the folder in Android Studio).',
      'Install the debug build on a device or emulator with "adb install build/outputs/apk/debug/tavrin-project-player-debug.apk".',
      'Sign the release build with your own key: see https://developer.android.com/studio/publish/app-signing (apksigner sign --ks your-key.jks build/outputs/apk/release/tavrin-project-player-release-unsigned.apk).',
    ])],
    ['settings.gradle', ANDROID_SETTINGS],
    ['build.gradle', ANDROID_BUILD],
    ['project-app.properties', `applicationId=${APP_ID_PREFIX}.project.p${app.digest}\n`],
    ['src/main/AndroidManifest.xml', ANDROID_MANIFEST],
    ['src/main/java/app/tavrin/player/PlayerActivity.java', ANDROID_ACTIVITY],
    ['src/main/res/values/strings.xml', `<?xml version="1.0" encoding="utf-8"?>\n<resources>\n    <string name="app_name">${androidString(app.title)}</string>\n</resources>\n`],
    ['src/main/assets/index.html', mobilePage(app, APP_POLICY)],
    ['src/main/assets/player.js', app.script],
    ['src/main/res/drawable-nodpi/app_icon.png', icon],
  ]);
  return { filename: `${app.stem}-android-app.zip`, files };
}

// ---- iOS ----

const IOS_APP = `import UIKit
import WebKit

@main
final class AppDelegate: UIResponder, UIApplicationDelegate {
    var window: UIWindow?

    func application(_ application: UIApplication, didFinishLaunchingWithOptions launchOptions: [UIApplication.LaunchOptionsKey: Any]? = nil) -> Bool {
        let window = UIWindow(frame: UIScreen.main.bounds)
        window.rootViewController = PlayerViewController()
        window.makeKeyAndVisible()
        self.window = window
        return true
    }
}

/// A full-screen web view that plays the bundled animation and navigates nowhere else.
final class PlayerViewController: UIViewController, WKNavigationDelegate {
    private var page: URL?

    override func loadView() {
        guard let url = Bundle.main.url(forResource: "index", withExtension: "html") else {
            let label = UILabel()
            label.text = "The bundled animation could not be loaded."
            label.textAlignment = .center
            label.numberOfLines = 0
            label.textColor = .white
            label.backgroundColor = UIColor(red: 0x20 / 255, green: 0x23 / 255, blue: 0x2a / 255, alpha: 1)
            view = label
            return
        }
        let configuration = WKWebViewConfiguration()
        configuration.websiteDataStore = .nonPersistent()
        let webView = WKWebView(frame: .zero, configuration: configuration)
        webView.isOpaque = false
        webView.backgroundColor = .clear
        webView.scrollView.isScrollEnabled = false
        webView.scrollView.contentInsetAdjustmentBehavior = .never
        webView.navigationDelegate = self
        view = webView
        page = url
        webView.loadFileURL(url, allowingReadAccessTo: url)
    }

    func webView(_ webView: WKWebView, decidePolicyFor navigationAction: WKNavigationAction, decisionHandler: @escaping (WKNavigationActionPolicy) -> Void) {
        decisionHandler(navigationAction.request.url == page ? .allow : .cancel)
    }

    override var prefersStatusBarHidden: Bool { true }
    override var prefersHomeIndicatorAutoHidden: Bool { true }
}
`;

function iosInfoPlist(title: string): string {
  return `<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>CFBundleDevelopmentRegion</key>
	<string>en</string>
	<key>CFBundleDisplayName</key>
	<string>${xml(title)}</string>
	<key>CFBundleExecutable</key>
	<string>$(EXECUTABLE_NAME)</string>
	<key>CFBundleIdentifier</key>
	<string>$(PRODUCT_BUNDLE_IDENTIFIER)</string>
	<key>CFBundleInfoDictionaryVersion</key>
	<string>6.0</string>
	<key>CFBundleName</key>
	<string>$(PRODUCT_NAME)</string>
	<key>CFBundlePackageType</key>
	<string>APPL</string>
	<key>CFBundleShortVersionString</key>
	<string>1.0.0</string>
	<key>CFBundleVersion</key>
	<string>1</string>
	<key>LSRequiresIPhoneOS</key>
	<true/>
	<key>UILaunchScreen</key>
	<dict/>
	<key>UIRequiresFullScreen</key>
	<true/>
	<key>UIStatusBarHidden</key>
	<true/>
	<key>UISupportedInterfaceOrientations</key>
	<array>
		<string>UIInterfaceOrientationPortrait</string>
		<string>UIInterfaceOrientationLandscapeLeft</string>
		<string>UIInterfaceOrientationLandscapeRight</string>
	</array>
	<key>UISupportedInterfaceOrientations~ipad</key>
	<array>
		<string>UIInterfaceOrientationPortrait</string>
		<string>UIInterfaceOrientationPortraitUpsideDown</string>
		<string>UIInterfaceOrientationLandscapeLeft</string>
		<string>UIInterfaceOrientationLandscapeRight</string>
	</array>
</dict>
</plist>
`;
}

/** The Xcode project of the target "TavrinPlayer": one Swift source, the page and the asset catalogue as resources. */
function iosProject(bundleId: string): string {
  const settings = (debug: boolean) => `				ASSETCATALOG_COMPILER_APPICON_NAME = AppIcon;
				CODE_SIGN_STYLE = Automatic;
				CURRENT_PROJECT_VERSION = 1;
				GENERATE_INFOPLIST_FILE = NO;
				INFOPLIST_FILE = Info.plist;
				IPHONEOS_DEPLOYMENT_TARGET = 16.0;
				LD_RUNPATH_SEARCH_PATHS = "$(inherited) @executable_path/Frameworks";
				MARKETING_VERSION = 1.0.0;
				PRODUCT_BUNDLE_IDENTIFIER = ${bundleId};
				PRODUCT_NAME = "$(TARGET_NAME)";
				SDKROOT = iphoneos;
				SWIFT_VERSION = 5.0;
				TARGETED_DEVICE_FAMILY = "1,2";${debug ? '\n				SWIFT_OPTIMIZATION_LEVEL = "-Onone";\n				ONLY_ACTIVE_ARCH = YES;' : '\n				SWIFT_COMPILATION_MODE = wholemodule;\n				VALIDATE_PRODUCT = YES;'}`;
  return `// !$*UTF8*$!
{
	archiveVersion = 1;
	classes = {
	};
	objectVersion = 56;
	objects = {

/* Begin PBXBuildFile section */
		A1000000000000000000000B /* TavrinPlayer.swift in Sources */ = {isa = PBXBuildFile; fileRef = A1000000000000000000000A /* TavrinPlayer.swift */; };
		A1000000000000000000001B /* index.html in Resources */ = {isa = PBXBuildFile; fileRef = A1000000000000000000001A /* index.html */; };
		A1000000000000000000002B /* Assets.xcassets in Resources */ = {isa = PBXBuildFile; fileRef = A1000000000000000000002A /* Assets.xcassets */; };
/* End PBXBuildFile section */

/* Begin PBXFileReference section */
		A1000000000000000000000A /* TavrinPlayer.swift */ = {isa = PBXFileReference; lastKnownFileType = sourcecode.swift; path = TavrinPlayer.swift; sourceTree = "<group>"; };
		A1000000000000000000001A /* index.html */ = {isa = PBXFileReference; lastKnownFileType = text.html; path = index.html; sourceTree = "<group>"; };
		A1000000000000000000002A /* Assets.xcassets */ = {isa = PBXFileReference; lastKnownFileType = folder.assetcatalog; path = Assets.xcassets; sourceTree = "<group>"; };
		A1000000000000000000003A /* Info.plist */ = {isa = PBXFileReference; lastKnownFileType = text.plist.xml; path = Info.plist; sourceTree = "<group>"; };
		A1000000000000000000004A /* TavrinPlayer.app */ = {isa = PBXFileReference; explicitFileType = wrapper.application; includeInIndex = 0; path = TavrinPlayer.app; sourceTree = BUILT_PRODUCTS_DIR; };
/* End PBXFileReference section */

/* Begin PBXFrameworksBuildPhase section */
		A1000000000000000000005A /* Frameworks */ = {isa = PBXFrameworksBuildPhase; buildActionMask = 2147483647; files = (); runOnlyForDeploymentPostprocessing = 0; };
/* End PBXFrameworksBuildPhase section */

/* Begin PBXGroup section */
		A1000000000000000000006A = {isa = PBXGroup; children = (A1000000000000000000000A /* TavrinPlayer.swift */, A1000000000000000000001A /* index.html */, A1000000000000000000002A /* Assets.xcassets */, A1000000000000000000003A /* Info.plist */, A1000000000000000000007A /* Products */); sourceTree = "<group>"; };
		A1000000000000000000007A /* Products */ = {isa = PBXGroup; children = (A1000000000000000000004A /* TavrinPlayer.app */); name = Products; sourceTree = "<group>"; };
/* End PBXGroup section */

/* Begin PBXNativeTarget section */
		A1000000000000000000008A /* TavrinPlayer */ = {
			isa = PBXNativeTarget;
			buildConfigurationList = A100000000000000000000CA /* Build configuration list for PBXNativeTarget "TavrinPlayer" */;
			buildPhases = (A1000000000000000000009A /* Sources */, A1000000000000000000005A /* Frameworks */, A100000000000000000000AA /* Resources */);
			buildRules = ();
			dependencies = ();
			name = TavrinPlayer;
			productName = TavrinPlayer;
			productReference = A1000000000000000000004A /* TavrinPlayer.app */;
			productType = "com.apple.product-type.application";
		};
/* End PBXNativeTarget section */

/* Begin PBXProject section */
		A100000000000000000000BA /* Project object */ = {
			isa = PBXProject;
			attributes = {BuildIndependentTargetsInParallel = 1; LastSwiftUpdateCheck = 1500; LastUpgradeCheck = 1500; };
			buildConfigurationList = A100000000000000000000DA /* Build configuration list for PBXProject "TavrinPlayer" */;
			compatibilityVersion = "Xcode 14.0";
			developmentRegion = en;
			hasScannedForEncodings = 0;
			knownRegions = (en, Base);
			mainGroup = A1000000000000000000006A;
			productRefGroup = A1000000000000000000007A /* Products */;
			projectDirPath = "";
			projectRoot = "";
			targets = (A1000000000000000000008A /* TavrinPlayer */);
		};
/* End PBXProject section */

/* Begin PBXResourcesBuildPhase section */
		A100000000000000000000AA /* Resources */ = {isa = PBXResourcesBuildPhase; buildActionMask = 2147483647; files = (A1000000000000000000001B /* index.html in Resources */, A1000000000000000000002B /* Assets.xcassets in Resources */); runOnlyForDeploymentPostprocessing = 0; };
/* End PBXResourcesBuildPhase section */

/* Begin PBXSourcesBuildPhase section */
		A1000000000000000000009A /* Sources */ = {isa = PBXSourcesBuildPhase; buildActionMask = 2147483647; files = (A1000000000000000000000B /* TavrinPlayer.swift in Sources */); runOnlyForDeploymentPostprocessing = 0; };
/* End PBXSourcesBuildPhase section */

/* Begin XCBuildConfiguration section */
		A100000000000000000000EA /* Debug */ = {isa = XCBuildConfiguration; buildSettings = {
				SDKROOT = iphoneos;
				IPHONEOS_DEPLOYMENT_TARGET = 16.0;
				SWIFT_ACTIVE_COMPILATION_CONDITIONS = DEBUG;
			}; name = Debug; };
		A100000000000000000000FA /* Release */ = {isa = XCBuildConfiguration; buildSettings = {
				SDKROOT = iphoneos;
				IPHONEOS_DEPLOYMENT_TARGET = 16.0;
			}; name = Release; };
		A100000000000000000001EA /* Debug */ = {isa = XCBuildConfiguration; buildSettings = {
${settings(true)}
			}; name = Debug; };
		A100000000000000000001FA /* Release */ = {isa = XCBuildConfiguration; buildSettings = {
${settings(false)}
			}; name = Release; };
/* End XCBuildConfiguration section */

/* Begin XCConfigurationList section */
		A100000000000000000000CA /* Build configuration list for PBXNativeTarget "TavrinPlayer" */ = {isa = XCConfigurationList; buildConfigurations = (A100000000000000000001EA /* Debug */, A100000000000000000001FA /* Release */); defaultConfigurationIsVisible = 0; defaultConfigurationName = Release; };
		A100000000000000000000DA /* Build configuration list for PBXProject "TavrinPlayer" */ = {isa = XCConfigurationList; buildConfigurations = (A100000000000000000000EA /* Debug */, A100000000000000000000FA /* Release */); defaultConfigurationIsVisible = 0; defaultConfigurationName = Release; };
/* End XCConfigurationList section */
	};
	rootObject = A100000000000000000000BA /* Project object */;
}
`;
}

export function iosKitFiles(app: PreparedApp, icon: Uint8Array): KitFiles {
  const inlinePolicy = APP_POLICY.replace("script-src 'self'", "script-src 'self' 'unsafe-inline'");
  const inlinePage = app.page.replace('<script src="./player.js"></script>', () => `<script>${app.script}</script>`);
  const catalog = { info: { author: 'xcode', version: 1 } };
  const iconSet = { images: [{ filename: 'AppIcon.png', idiom: 'universal', platform: 'ios', size: '1024x1024' }], info: { author: 'xcode', version: 1 } };
  const files = new Map<string, string | Uint8Array>([
    ['BUILD.txt', readMe(app, 'iPhone and iPad app build kit', [
      'Extract this ZIP into an empty folder on a Mac.',
      'Install Xcode 15 or later from the App Store (https://developer.apple.com/xcode/).',
      'Open TavrinPlayer.xcodeproj, select the target TavrinPlayer and, under Signing & Capabilities, choose your own team (signing is automatic).',
      'Choose Product > Run to build a debug app and run it on a simulator or a connected iPhone or iPad; choose Product > Archive for a release build.',
      'Distribute or install the archive with your own Apple developer account: see https://developer.apple.com/documentation/xcode/distributing-your-app-for-beta-testing-and-releases.',
    ])],
    ['TavrinPlayer.xcodeproj/project.pbxproj', iosProject(`${APP_ID_PREFIX}.project.p${app.digest}`)],
    ['Info.plist', iosInfoPlist(app.title)],
    ['TavrinPlayer.swift', IOS_APP],
    ['index.html', mobilePage(app, inlinePolicy, inlinePage)],
    ['Assets.xcassets/Contents.json', `${JSON.stringify(catalog, null, 2)}\n`],
    ['Assets.xcassets/AppIcon.appiconset/Contents.json', `${JSON.stringify(iconSet, null, 2)}\n`],
    ['Assets.xcassets/AppIcon.appiconset/AppIcon.png', icon],
  ]);
  return { filename: `${app.stem}-ios-app.zip`, files };
}
