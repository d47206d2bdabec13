import { useEffect, useMemo, useState } from 'react';
import { outputSize } from '../../../bridge';
import { isReadable, type PhotoEntry } from '../../model/photoEntry';
import type { ChannelPreset } from '../../model/presets';
import type { AnimSave } from '../../model/settings';
import { sizeRequest, SizeEstimates, type SizeAnswer } from '../../model/sizeEstimate';

/** The answer for each enabled channel's card of the shown photo, by channel id; absent while unknown. */
export function useSizeEstimates(
  photo: PhotoEntry | null,
  channels: readonly ChannelPreset[],
  padColor: string,
  animSave: AnimSave,
): (channel: ChannelPreset) => SizeAnswer | undefined {
  const [, answered] = useState(0);
  const [estimates] = useState(() => new SizeEstimates(outputSize, () => answered((n) => n + 1)));
  useEffect(() => () => estimates.stop(), [estimates]);

  const wanted = useMemo(
    () => new Map(photo && isReadable(photo) ? channels.map((c) => [c.id, sizeRequest(photo, c, padColor, animSave)]) : []),
    [photo, channels, padColor, animSave],
  );
  useEffect(() => estimates.want([...wanted.values()]), [estimates, wanted]);

  return (channel) => {
    const w = wanted.get(channel.id);
    return w && estimates.answer(w.key);
  };
}
