// The root of the interface: title bar, sidebar, the current screen, the update
// banner and the first-run tour.
import { Component, type ComponentChildren } from 'preact';
import { useCallback, useState } from 'preact/hooks';
import { APP_VERSION } from '../build_settings';
import { tour_wanted } from '../logic/tour_flag';
import { open_service_url_or, open_url_or } from '../native/opener';
import { default_installer_url, downloads_page_url } from '../service/client';
import type { AgentVersionInfo } from '../service/types';
import { screen_of } from '../screens/registry';
import { TutorialOverlay } from '../screens/tour/TutorialOverlay';
import { animation } from '../theme/animation';
import { palette } from '../theme/palette';
import { SHARED_STYLE } from '../theme/styles';
import { Background } from './Background';
import { INITIAL_SCREEN, type ScreenId } from './navigation';
import { useAgentVersionCheck, useServiceSync } from './periodic';
import { Sidebar } from './Sidebar';
import { TitleBar } from './TitleBar';
import { UpdateBanner } from './UpdateBanner';

/** The service's release address (a web address only), else the installer address the program builds. */
function download_update(info: AgentVersionInfo): void {
  const fallback = () => {
    window.open(downloads_page_url());
  };
  if (info.download_url) void open_service_url_or(info.download_url, fallback);
  else void open_url_or(default_installer_url(info.version ?? APP_VERSION), fallback);
}

/**
 * Keeps a screen that fails to render from blanking the window: it shows the
 * failure in the screen's place, and the sidebar still leads elsewhere.
 */
class ScreenBoundary extends Component<{ children?: ComponentChildren }, { error: unknown }> {
  override state = { error: null as unknown };

  static override getDerivedStateFromError(error: unknown) {
    return { error };
  }

  override componentDidCatch(error: unknown) {
    console.error('[Screen]', error);
  }

  override render() {
    if (this.state.error === null) return this.props.children;
    const message = this.state.error instanceof Error ? this.state.error.message : String(this.state.error);
    return (
      <div role="alert" style={{ padding: '14px 18px', borderRadius: palette.r2, background: palette.erD, border: `1px solid ${palette.er}30` }}>
        <div style={{ fontSize: 13, fontWeight: 700, color: palette.er, marginBottom: 4 }}>This screen could not be shown</div>
        <div style={{ fontSize: 12, color: palette.t2, fontFamily: palette.fm, overflowWrap: 'anywhere' }}>{message}</div>
      </div>
    );
  }
}

export function AppShell() {
  const [screen, set_screen] = useState<ScreenId>(INITIAL_SCREEN);
  const [tour_shown, set_tour_shown] = useState(() => tour_wanted(() => window.localStorage));
  const navigate = useCallback((id: ScreenId) => set_screen(id), []);
  const banner = useAgentVersionCheck();
  const { catalogue, partners } = useServiceSync();

  const spec = screen_of(screen);
  const Screen = spec?.component;

  return (
    <div
      style={{
        display: 'flex', width: '100vw', height: '100vh', overflow: 'hidden',
        fontFamily: palette.f, background: palette.bg0, color: palette.t0,
      }}
    >
      <style>{SHARED_STYLE}</style>
      <TitleBar />
      <Sidebar current={screen} navigate={navigate} />
      <main style={{ flex: 1, overflowY: 'auto', padding: '58px 24px 20px', position: 'relative' }}>
        <div key={screen} data-screen={screen}>
          <Background />
          {banner && <UpdateBanner info={banner} onDownload={() => download_update(banner)} />}
          {Screen && spec && (
            <div style={{ position: 'relative', zIndex: 1, animation: animation('fadeIn', '.3s ease') }}>
              <ScreenBoundary>
                <Screen
                  navigate={spec.navigating ? navigate : undefined}
                  {...(screen === 'devs' ? { partners, catalogue } : {})}
                />
              </ScreenBoundary>
            </div>
          )}
        </div>
      </main>
      {tour_shown && <TutorialOverlay navigate={navigate} onDone={() => set_tour_shown(false)} />}
    </div>
  );
}
