import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from 'react';
import {
  IMAGE_EXTENSIONS,
  cancelWork,
  dirName,
  fileUrl,
  findProductBoxes,
  holdDroppedFiles,
  isDroppedCopy,
  pickImageFiles,
  probeImages,
  type CropRect,
  type ProductFraming,
  type Progress,
} from '../bridge';
import { EmptyDropPanel } from '../frame/EmptyDropPanel';
import { useHistoryKeys } from '../frame/keys';
import { IconButton } from '../frame/IconButton';
import { PictureIcon } from '../frame/icons';
import { keptSession, missingReason, reportUnreadable, saveSessionSoon } from '../frame/storage';
import { Tooltip } from '../frame/Tooltip';
import { watchFileDrops } from '../frame/watchFileDrops';
import { applyFraming, autoFrame } from './model/autoFrame';
import { fitCrop } from './model/crop';
import { centredCrop, isFitWhole } from './model/cropCommands';
import { identityCurve } from './model/curve';
import { enabledChannels } from './model/exportRequest';
import { namePlanner, sampleOutputName } from './model/outputPlan';
import { displayPath, isReadable, padColorOf, type PhotoEntry } from './model/photoEntry';
import { loadChannelPresets, saveChannelPresets, type ChannelPreset } from './model/presets';
import { ratioGroups } from './model/ratio';
import { canStep, framingTargetCount, groupTitle, outputTarget, toneOn as toneOnOf } from './model/selectors';
import { loadSettings, storeSetting, type ThumbnailSettings } from './model/settings';
import { BAD_PHOTOS, restoreThumbnail, thumbnailSession } from './model/session';
import { activeGroup, initialState, newPaths, readablePhotos, selectedPhoto, workspaceReducer, type WorkspaceState } from './model/state';
import { gestureStamps, quickEdit, type Stamp } from './model/workHistory';
import { ChannelPanel } from './parts/ChannelPanel';
import { AllowOutsideCheck, CentreButtons, FitWholeButton, ResetCropButton } from './parts/CropCommands';
import { CropEditor } from './parts/CropEditor';
import { TONE_FILTER_CSS, ToneCurveFilter, ToneCurvePopup } from './parts/CurvePanel';
import { ExportPanel } from './parts/ExportPanel';
import { AutoFrameButton, FramingBar } from './parts/FramingTools';
import { useExportFlow } from './parts/hooks/useExportFlow';
import { useListKeys } from './parts/hooks/useListKeys';
import { useSizeEstimates } from './parts/hooks/useSizeEstimates';
import { PadColorPicker } from './parts/PadColorPicker';
import { PhotoListPanel, readingText } from './parts/PhotoList';
import { PreviewStrip } from './parts/PreviewStrip';
import { ZoomLayer } from './parts/ZoomLayer';
import { ZoomPatchView } from './parts/ZoomPatchView';
import './workspace.css';

function SelectAreaIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
      <rect x="2.5" y="2.5" width="11" height="11" rx="1.5" fill="none" stroke="currentColor" strokeWidth="1.4" strokeDasharray="2.5 2" />
    </svg>
  );
}

/** The settings, and the work of the last session where there is one. */
function startingState(): WorkspaceState {
  const kept = restoreThumbnail(keptSession('thumbnail'), missingReason);
  if (kept.damaged) reportUnreadable('thumbnail', BAD_PHOTOS);
  const { damaged: _, ...work } = kept;
  return { ...initialState(loadChannelPresets(), loadSettings()), ...work };
}
// Photos probed per call: the first alone, so that its row shows as soon as it is read however
// slow the machine; then calls that grow to a limit, as every call costs a round trip and a
// drawing of the list while the count still shows progress on long additions.
const FIRST_PROBE_BATCH = 4;
const LARGEST_PROBE_BATCH = 16;
const nextProbeBatch = (size: number) => (size === 1 ? FIRST_PROBE_BATCH : Math.min(size * 2, LARGEST_PROBE_BATCH));
// Photos searched for their product per call: a few milliseconds each, so progress shows on long lists.
const PRODUCT_BATCH = 8;

function framedText(framed: number, missed: number): string {
  return missed > 0 ? `${framed}장을 맞췄습니다. ${missed}장은 배경이 단색이 아니어서 그대로 두었습니다.` : `${framed}장을 맞췄습니다.`;
}

export function ThumbnailWorkspace({ active }: { active: boolean }) {
  const [state, dispatch] = useReducer(workspaceReducer, undefined, startingState);
  const [error, setError] = useState<string | null>(null);
  const latest = useRef(state);
  latest.current = state;
  useKeptWork(state);

  const { settings, channels, photos } = state;
  const photo = selectedPhoto(state);
  const group = activeGroup(state);
  const enabled = useMemo(() => enabledChannels(channels), [channels]);
  const readable = readablePhotos(state);
  const sizeOf = useSizeEstimates(photo, enabled, settings.padColor, settings.animSave);
  const planNames = useRef(namePlanner()).current;

  const setSetting = useCallback(<K extends keyof ThumbnailSettings>(key: K, value: ThumbnailSettings[K]) => {
    storeSetting(key, value);
    dispatch({ type: 'settingChanged', settings: { [key]: value } });
  }, []);

  // Photos read so far of the latest addition, while it is being read.
  const [reading, setReading] = useState<Progress | null>(null);
  const latestAddition = useRef(0);
  const add = useCallback(async (paths: string[]) => {
    const fresh = newPaths(latest.current.photos, paths);
    if (fresh.length === 0) return;
    const addition = ++latestAddition.current;
    // However many parts it arrives in, one addition is one undo step.
    const stamp = gestureStamps();
    const show = (progress: Progress | null) => addition === latestAddition.current && setReading(progress);
    try {
      // A few at a time, so the first rows show while the rest are read.
      for (let start = 0, size = 1; start < fresh.length; start += size, size = nextProbeBatch(size)) {
        show({ done: start, total: fresh.length });
        let infos;
        try {
          infos = await probeImages(fresh.slice(start, start + size));
        } catch {
          // A failing probe adds nothing more; the files can simply be picked again.
          return;
        }
        const wasEmpty = latest.current.photos.length === 0;
        // A dropped file's copy has no folder of the seller's: the save dialog decides then.
        const folderless = infos.length > 0 && isDroppedCopy(infos[0].path);
        if (wasEmpty && infos.length > 0 && !folderless && dirName(infos[0].path)) storeSetting('outDir', dirName(infos[0].path));
        setError(null);
        dispatch({ type: 'photosAdded', infos, folderless, ...stamp() });
      }
    } finally {
      show(null);
    }
  }, []);

  const pick = useCallback(async () => {
    try {
      await add(await pickImageFiles());
    } catch (e) {
      setError(String(e));
    }
  }, [add]);

  const hovering = watchFileDrops(add, IMAGE_EXTENSIONS, active);
  // An undo or redo step may bring a removed photo back, so its file stays while the step is kept.
  const { history } = state;
  useEffect(() => {
    const lists = [photos, ...history.past.map((w) => w.photos), ...history.future.map((w) => w.photos)];
    holdDroppedFiles('thumbnail', () => lists.flatMap((list) => list.map((p) => p.path)));
  }, [photos, history]);
  // Undo and fit-whole change the switch as well as the seller.
  useEffect(() => storeSetting('allowOutside', settings.allowOutside), [settings.allowOutside]);
  const runExport = useExportFlow(state, dispatch);

  // Product boxes of the photos not asked about yet, a few at a time, with the answers known before.
  const [framingBusy, setFramingBusy] = useState<Progress | null>(null);
  const [framingNote, setFramingNote] = useState<string | null>(null);
  const [carryInsets, setCarryInsets] = useState(false);
  const productsOf = useCallback(async (targets: readonly PhotoEntry[]) => {
    const answers: Record<string, ProductFraming> = { ...latest.current.products };
    const ask = targets.filter((p) => isReadable(p) && !(p.path in answers)).map((p) => p.path);
    for (let start = 0; start < ask.length; start += PRODUCT_BATCH) {
      setFramingBusy({ done: start, total: ask.length });
      const paths = ask.slice(start, start + PRODUCT_BATCH);
      const found = await findProductBoxes(paths);
      const fresh = Object.fromEntries(paths.map((path, i) => [path, found[i]]));
      Object.assign(answers, fresh);
      dispatch({ type: 'productsFound', answers: fresh });
    }
    return answers;
  }, []);

  const runFraming = useCallback(
    async (work: () => Promise<string | null>) => {
      if (framingBusy) return;
      setFramingBusy({ done: 0, total: 0 });
      setFramingNote(null);
      try {
        setFramingNote(await work());
      } catch (e) {
        setFramingNote(String(e));
      } finally {
        setFramingBusy(null);
      }
    },
    [framingBusy],
  );

  const autoFrameOn = (targets: readonly PhotoEntry[]) =>
    runFraming(async () => {
      const answers = await productsOf(targets);
      const s = latest.current;
      const wanted = new Set(targets.map((p) => p.path));
      const changes = autoFrame(
        s.photos.filter((p) => wanted.has(p.path)),
        answers,
        ratioGroups(s.channels),
        s.settings.autoMargin,
        s.settings.allowOutside,
      );
      if (changes.length === 0) return null;
      dispatch({ type: 'batchApplied', changes });
      const missed = changes.filter((c) => c.framing === 'missed').length;
      return framedText(changes.length - missed, missed);
    });

  const applyShown = () =>
    runFraming(async () => {
      const s = latest.current;
      const source = selectedPhoto(s);
      if (!source || !isReadable(source)) return null;
      const targets = s.ticked.length > 0 ? s.photos.filter((p) => s.ticked.includes(p.path)) : s.photos;
      const answers = await productsOf([source, ...targets]);
      const boxes = Object.fromEntries(Object.entries(answers).map(([path, a]) => [path, a.box]));
      const now = latest.current;
      const fresh = now.photos.find((p) => p.path === source.path) ?? source;
      const wanted = new Set(targets.map((p) => p.path));
      const changes = applyFraming(
        fresh,
        now.photos.filter((p) => wanted.has(p.path)),
        { groups: ratioGroups(now.channels), allowOutside: now.settings.allowOutside, insets: carryInsets, boxes },
      );
      if (changes.length === 0) return null;
      dispatch({ type: 'batchApplied', changes });
      return `${changes.length}장에 적용했습니다.`;
    });

  useListKeys(active, (step) => {
    const s = latest.current;
    const at = s.photos.findIndex((p) => p.path === selectedPhoto(s)?.path);
    const next = s.photos[at + step];
    if (next) dispatch({ type: 'photoSelected', path: next.path });
  });

  useHistoryKeys(active, (which) => {
    if (!canStep(latest.current, which)) return false;
    dispatch({ type: which });
    return true;
  });

  const onSelect = useCallback((path: string) => dispatch({ type: 'photoSelected', path }), []);
  const onRemove = useCallback((path: string) => dispatch({ type: 'photoRemoved', path }), []);
  const onTick = useCallback((path: string) => dispatch({ type: 'tickToggled', path }), []);
  const target = useMemo(() => outputTarget(enabled), [enabled]);
  // A drag's changes carry the stamps of the gesture it began.
  const gesture = useRef<() => Stamp>(() => ({}));
  const beginGesture = useCallback(() => {
    gesture.current = gestureStamps();
  }, []);

  if (photos.length === 0) {
    return (
      <EmptyDropPanel
        hovering={hovering}
        icon={<PictureIcon />}
        title="채널 썸네일 만들기"
        sub={
          <>
            사진을 고르면 판매채널마다 맞는 크기로 잘라 저장합니다
            <br />
            여러 장을 한 번에 넣어도 됩니다
          </>
        }
        onPick={pick}
        busy={reading ? readingText(reading) : null}
        error={error}
      />
    );
  }

  const photoReadable = !!photo && isReadable(photo);
  const editable = photoReadable && !!group;
  const src = photo ? fileUrl(displayPath(photo, settings.animSave)) : '';
  const toneOn = toneOnOf(photo);
  const filter = toneOn ? TONE_FILTER_CSS : undefined;

  const command = (make: (p: PhotoEntry) => CropRect) => () => {
    if (photo && group) dispatch({ type: 'cropChanged', path: photo.path, key: group.key, crop: make(photo) });
  };
  const fitWhole = () => photo && group && dispatch({ type: 'fitWholeToggled', path: photo.path, group });
  const pad = photo ? padColorOf(photo, settings.padColor) : settings.padColor;
  // The picker changes what the shown photo is padded with: its own colour when it has one
  // (an edit of the work, so undo brings the old one back), else the workspace's, as ever.
  const pickPad = (color: string) =>
    photo?.padColor !== undefined
      ? dispatch({ type: 'padColorChanged', path: photo.path, color, ...quickEdit('pad:' + photo.path) })
      : setSetting('padColor', color);
  const sample = sampleOutputName(state.photos, photo, enabled, settings.naming, settings.animSave, planNames);

  return (
    <div className="thumb-workspace">
      {photo && <ToneCurveFilter points={photo.curve} />}
      <PhotoListPanel
        photos={photos}
        selectedPath={photo?.path ?? null}
        target={target}
        animSave={settings.animSave}
        hovering={hovering}
        reading={reading}
        onSelect={onSelect}
        onRemove={onRemove}
        onClear={() => dispatch({ type: 'photosCleared' })}
        onAdd={pick}
        ticked={state.ticked}
        onTick={onTick}
        tools={
          <FramingBar
            busy={!!framingBusy}
            targetCount={framingTargetCount(state)}
            ticked={state.ticked.length > 0}
            canApply={photoReadable && readable.length > 1}
            canFrame={readable.length > 0 && !!group}
            margin={settings.autoMargin}
            insets={carryInsets}
            note={framingBusy && framingBusy.total > 0 ? `상품 찾는 중 ${framingBusy.done}/${framingBusy.total}` : framingNote}
            onFrameAll={() => void autoFrameOn(latest.current.photos)}
            onApply={() => void applyShown()}
            onMargin={(m) => setSetting('autoMargin', m)}
            onInsets={setCarryInsets}
          />
        }
      />
      <div className={'panel editor-column' + (hovering ? ' is-hovering' : '')}>
        <div className="editor-head">
          <Tooltip text="아래 채널 카드를 클릭해 조절할 채널을 고릅니다. 사진을 끌어 위치를, 모서리를 끌어 크기를 정합니다. Shift 를 누른 채 끌면 가운데 안내선이 나오고 더 잘 달라붙습니다. 스페이스를 누른 채 끌면 화면 전체를 옮길 수 있습니다.">
            <span className="editor-title">{groupTitle(enabled, group)}</span>
          </Tooltip>
          <div className="editor-tools">
            <IconButton
              label="선택영역 확대"
              tip="드래그로 선택한 뒤 키우거나 줄일 수 있습니다. 여러 개를 만들 수 있고 Ctrl+C, Ctrl+V 로 복사해 붙입니다. Shift 를 누른 채 끌면 비율 상관없이 늘어납니다."
              icon={<SelectAreaIcon />}
              open={state.selecting}
              on={!!photo?.zooms}
              disabled={!photoReadable}
              onClick={() => dispatch({ type: 'selectingChanged', on: !state.selecting })}
            />
            <ToneCurvePopup
              points={photo?.curve ?? identityCurve()}
              active={toneOn}
              disabled={!photoReadable}
              onChange={(curve) => photo && dispatch({ type: 'curveChanged', path: photo.path, curve, ...quickEdit('curve:' + photo.path) })}
            />
            <CentreButtons disabled={!photo || !group} onCentre={(axis) => command((p) => centredCrop(p, group!, axis))()} />
            <FitWholeButton disabled={!editable} on={editable && isFitWhole(photo!, group!)} onClick={fitWhole} />
            <AutoFrameButton disabled={!editable || !!framingBusy} onClick={() => photo && void autoFrameOn([photo])} />
          </div>
          <div className="editor-tools">
            {settings.allowOutside && <PadColorPicker color={pad} onChange={pickPad} />}
            <AllowOutsideCheck checked={settings.allowOutside} onChange={(on) => setSetting('allowOutside', on)} />
            <ResetCropButton disabled={!photo || !group} onClick={command((p) => fitCrop(p.width, p.height, group!.ratio))} />
          </div>
        </div>
        {editable ? (
          <div className="editor-body">
            <CropEditor
              key={photo!.path + '|' + group!.key + '|' + src}
              src={src}
              width={photo!.width}
              height={photo!.height}
              ratio={group!.ratio}
              crop={photo!.crops[group!.key] ?? null}
              allowOutside={settings.allowOutside}
              padColor={pad}
              toneFilter={toneOn}
              onCropChange={(crop) => dispatch({ type: 'cropChanged', path: photo!.path, key: group!.key, crop, ...gesture.current() })}
              onEditBegin={beginGesture}
              photoLayer={(view) =>
                photo!.zooms?.map((z, i) => (
                  <ZoomPatchView key={i} src={src} width={photo!.width} height={photo!.height} patch={z} {...view} filter={filter} />
                ))
              }
              overlay={(view) => (
                <ZoomLayer
                  active={active}
                  src={src}
                  width={photo!.width}
                  height={photo!.height}
                  filter={filter}
                  {...view}
                  selecting={state.selecting}
                  zooms={photo!.zooms ?? []}
                  onZoomsChange={(zooms) => dispatch({ type: 'zoomsChanged', path: photo!.path, zooms, ...gesture.current() })}
                  onEditBegin={beginGesture}
                  onSelectionEnd={() => dispatch({ type: 'selectingChanged', on: false })}
                />
              )}
            />
            <Tooltip text="저장하면 각 채널에 이 모습 그대로 들어갑니다. 클릭하면 그 채널 모양으로 전환됩니다.">
              <h3 className="preview-title">채널별 결과 미리보기</h3>
            </Tooltip>
            <PreviewStrip
              photo={photo!}
              src={src}
              channels={enabled}
              activeKey={group!.key}
              padColor={pad}
              filter={filter}
              sizeOf={sizeOf}
              onPick={(key) => dispatch({ type: 'groupSelected', key })}
            />
          </div>
        ) : (
          <p className="editor-hint dim">사진을 여기로 끌어다 놓거나 왼쪽에서 선택해 주세요</p>
        )}
      </div>
      <div className={'side-column' + (hovering ? ' is-hovering' : '')}>
        <ChannelPanel
          channels={channels}
          onChange={(next: ChannelPreset[]) => {
            saveChannelPresets(next);
            dispatch({ type: 'channelsChanged', channels: next });
          }}
        />
        <ExportPanel
          naming={settings.naming}
          onNaming={(n) => setSetting('naming', n)}
          sampleName={sample}
          showAnimSave={readable.some((p) => p.animated)}
          animSave={settings.animSave}
          onAnimSave={(m) => setSetting('animSave', m)}
          readableCount={readable.length}
          channelCount={enabled.length}
          selectedReadable={photoReadable}
          progress={state.progress}
          lastResult={state.lastResult}
          lastError={state.lastError}
          onExport={(kind) => void runExport(kind)}
          onCancel={() => void cancelWork().catch(() => undefined)}
        />
      </div>
    </div>
  );
}

/** Every change to the list and its framing is kept shortly after it is made. */
function withoutDroppedCopies(s: WorkspaceState): WorkspaceState {
  return {
    ...s,
    photos: s.photos.filter((p) => !isDroppedCopy(p.path)),
    selectedPath: s.selectedPath !== null && isDroppedCopy(s.selectedPath) ? null : s.selectedPath,
    // Remembered crops are kept under the photo's path, "|" and the ratio key.
    remembered: Object.fromEntries(Object.entries(s.remembered).filter(([key]) => !isDroppedCopy(key.slice(0, key.lastIndexOf('|'))))),
  };
}

function useKeptWork(state: WorkspaceState) {
  const latest = useRef(state);
  latest.current = state;
  const started = useRef(false);
  const { photos, selectedPath, selectedKey, remembered } = state;
  useEffect(() => {
    // What was just restored needs no saving.
    if (!started.current) {
      started.current = true;
      return;
    }
    // Copies of dropped files end with the program, so the next start could only list them as gone.
    saveSessionSoon('thumbnail', () => thumbnailSession(withoutDroppedCopies(latest.current)));
  }, [photos, selectedPath, selectedKey, remembered]);
}
