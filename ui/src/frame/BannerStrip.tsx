import { useCallback, useEffect, useRef, useState } from 'react';
import { bannerClickUrl, fetchBannerList, openUrl, reportBannerSeen } from '../bridge';
import { BANNER_ORIGIN } from './bannerOrigin';
import { defaultBannerList, fetchBanners, type BannerList } from './bannerList';
import { Tooltip } from './Tooltip';
import './bannerStrip.css';

export const BANNER_REFRESH_MS = 3_600_000;

export interface BannerServices {
  loadList(): Promise<BannerList>;
  reportSeen(image: string): Promise<unknown>;
  clickUrl(image: string): Promise<unknown>;
  open(url: string): Promise<unknown>;
}

const coreServices: BannerServices = {
  loadList: () => fetchBanners(fetchBannerList, BANNER_ORIGIN),
  reportSeen: reportBannerSeen,
  clickUrl: bannerClickUrl,
  open: (url) => openUrl(url),
};

/** The maker's banners along the bottom of the window; silent whatever fails. */
export function BannerStrip({ services = coreServices }: { services?: BannerServices }) {
  const [list, setList] = useState<BannerList>(defaultBannerList);
  const [index, setIndex] = useState(0);
  const count = list.items.length;

  useEffect(() => {
    let alive = true;
    const refresh = () => {
      services
        .loadList()
        .catch(() => defaultBannerList())
        .then((next) => {
          if (!alive) return; // the strip is gone: drop the late answer
          setList(next);
          setIndex((i) => (i < next.items.length ? i : 0));
        });
    };
    refresh();
    const timer = window.setInterval(refresh, BANNER_REFRESH_MS);
    return () => {
      alive = false;
      window.clearInterval(timer);
    };
  }, [services]);

  useEffect(() => {
    if (count < 2) return;
    const timer = window.setInterval(() => setIndex((i) => (i + 1) % count), list.rotateSeconds * 1000);
    return () => window.clearInterval(timer);
  }, [count, list.rotateSeconds]);

  const item = count > 0 ? list.items[Math.min(index, count - 1)] : null;
  const shownImage = item?.image ?? null;
  const lastReported = useRef<string | null>(null);
  useEffect(() => {
    if (shownImage === null || shownImage === lastReported.current) return;
    lastReported.current = shownImage;
    services.reportSeen(shownImage).catch(() => undefined);
  }, [shownImage, services]);

  const click = useCallback(async () => {
    if (!item?.link) return;
    let target = item.link;
    try {
      const counted = await services.clickUrl(item.image);
      if (typeof counted === 'string' && counted !== '') target = counted;
    } catch {
      // The banner's own link still works without the counter.
    }
    services.open(target).catch(() => undefined);
  }, [item, services]);

  if (!item) return null;

  const bar = (
    <div
      className="banner-strip"
      data-linked={item.link ? 'true' : undefined}
      style={item.bg ? { background: item.bg } : undefined}
      onClick={click}
    >
      <img className="banner-image" src={item.src} alt="" draggable={false} />
    </div>
  );
  const tip = item.tip ?? item.link;
  return tip ? (
    <Tooltip text={tip} className="banner-tip">
      {bar}
    </Tooltip>
  ) : (
    bar
  );
}
