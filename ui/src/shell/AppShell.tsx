// The root of the interface: title bar, sidebar, the current screen, the update
// banner and the first-run tour.
import { useCallback, useState } from 'preact/hooks';
import { APP_VERSION } from '../build_settings';
import { tour_wanted } from '../logic/tour_flag';
import { open_url_or } from '../native/opener';
import { default_installer_url, downloads_page_url } from '../service/client';
import type { AgentVersionInfo } from '../service/types';
import { screen_of } from '../screens/registry';
import { TutorialOverlay } from '../screens/tour/TutorialOverlay';
import { palette } from '../theme/palette';
import { SHARED_STYLE } from '../theme/styles';
import { Background } from './Background';
import { INITIAL_SCREEN, type ScreenId } from './navigation';
import { useAgentVersionCheck, useServiceSync } from './periodic';
import { Sidebar } from './Sidebar';
import { TitleBar } from './TitleBar';
import { UpdateBanner } from './UpdateBanner';

function download_update(info: AgentVersionInfo): void {
  const address = info.download_url || default_installer_url(info.version ?? APP_VERSION);
  void open_url_or(address, () => {
    window.open(downloads_page_url());
  });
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
            <div style={{ position: 'relative', zIndex: 1, animation: 'fadeIn .3s ease' }}>
              <Screen
                navigate={spec.navigating ? navigate : undefined}
                {...(screen === 'devs' ? { partners, catalogue } : {})}
              />
            </div>
          )}
        </div>
      </main>
      {tour_shown && <TutorialOverlay navigate={navigate} onDone={() => set_tour_shown(false)} />}
    </div>
  );
}
