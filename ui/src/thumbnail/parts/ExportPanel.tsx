import { useEffect, useState } from 'react';
import { openPath, type ExportResult, type Progress } from '../../bridge';
import { OptionChips } from '../../frame/OptionChips';
import { ProgressBar } from '../../frame/ProgressBar';
import { Tooltip } from '../../frame/Tooltip';
import { ceilingSummaryLines } from '../model/ceiling';
import { renamedSummary, resultSummary, type ExportKind } from '../model/exportRequest';
import { NAMING_OPTIONS } from '../model/outputName';
import type { AnimSave, NamingScheme } from '../model/settings';

const ANIM_OPTIONS: readonly { value: AnimSave; label: string }[] = [
  { value: 'gif', label: 'GIF' },
  { value: 'webp', label: 'WebP' },
  { value: 'still', label: '첫 장면만' },
];

export interface ExportPanelProps {
  naming: NamingScheme;
  onNaming: (naming: NamingScheme) => void;
  /** The output name of the selected photo in the first enabled channel, or null. */
  sampleName: string | null;
  /** Shown only while some readable photo is animated. */
  showAnimSave: boolean;
  animSave: AnimSave;
  onAnimSave: (mode: AnimSave) => void;
  readableCount: number;
  channelCount: number;
  selectedReadable: boolean;
  progress: Progress | null;
  lastResult: ExportResult | null;
  lastError: string | null;
  onExport: (kind: ExportKind) => void;
  /** Asks the core to stop the running export; its result then comes as usual. */
  onCancel: () => void;
}

export function ExportPanel(props: ExportPanelProps) {
  const { naming, sampleName, showAnimSave, animSave, readableCount: photos, channelCount: channels, progress, lastResult, lastError } = props;
  const ready = photos > 0 && channels > 0 && !progress;
  // Why "폴더 열기" did nothing; a new result starts without it.
  const [openFailure, setOpenFailure] = useState<string | null>(null);
  useEffect(() => setOpenFailure(null), [lastResult]);
  const ceilingLines = ceilingSummaryLines(lastResult?.ceilings);
  // Between the press of "취소" and the end of the export.
  const [cancelling, setCancelling] = useState(false);
  useEffect(() => {
    if (!progress) setCancelling(false);
  }, [progress]);
  const openOutputFolder = (folder: string) => {
    setOpenFailure(null);
    openPath(folder).catch((e: unknown) => setOpenFailure(String(e)));
  };
  const allTip =
    photos >= 2
      ? `목록의 사진 ${photos}장을 채널 ${channels}개로 저장합니다 (파일 ${photos * channels}개).`
      : '사진이 두 장 이상일 때 목록 전체를 한 번에 저장하는 버튼입니다. 한 장은 왼쪽 버튼으로 저장합니다.';
  return (
    <div className="panel export-panel">
      <div className="panel-head">
        <h2 className="panel-title">내보내기</h2>
      </div>
      <div className="export-field">
        <Tooltip text="저장 위치 안에 어떤 이름으로 저장할지 정합니다. 이름순으로 정렬하면 채널끼리 모여 보입니다.">
          <label className="export-label" htmlFor="export-naming">
            파일 이름
          </label>
        </Tooltip>
        <select id="export-naming" className="export-select" value={naming} onChange={(e) => props.onNaming(e.target.value as NamingScheme)}>
          {NAMING_OPTIONS.map((o) => (
            <option key={o.value} value={o.value}>
              {o.label}
            </option>
          ))}
        </select>
        <p className="export-sample dim" data-testid="export-sample">
          {sampleName ?? '사진을 넣으면 예시가 보입니다'}
        </p>
      </div>
      {showAnimSave && (
        <div className="export-field">
          <Tooltip text="움직이는 GIF 를 어떤 형식으로 저장할지 정합니다. GIF 는 어디서나 움직이지만 256색이라 사진 색이 조금 거칠어집니다. WebP 는 색 제한이 없어 사진 색이 그대로 남습니다. 첫 장면만은 움직임 없이 채널 형식(JPG, PNG)으로 저장합니다.">
            <span className="export-label">움직이는 사진</span>
          </Tooltip>
          <OptionChips options={ANIM_OPTIONS} value={animSave} onChange={props.onAnimSave} disabled={!!progress} />
        </div>
      )}
      <div className="export-buttons">
        <Tooltip text={`지금 보고 있는 사진 1장을 채널 ${channels}개로 저장합니다 (파일 ${channels}개).`}>
          <button type="button" className="btn" disabled={!ready || !props.selectedReadable} onClick={() => props.onExport('one')}>
            이 사진만 내보내기
          </button>
        </Tooltip>
        <Tooltip text={allTip}>
          <button type="button" className="btn btn-primary" disabled={!ready || photos < 2} onClick={() => props.onExport('all')}>
            {progress ? `변환 중 ${progress.done}/${progress.total}` : '전체 내보내기'}
          </button>
        </Tooltip>
      </div>
      {progress && (
        <div className="export-progress">
          <ProgressBar done={progress.done} total={Math.max(progress.total, 1)} label="내보내기 진행" />
          <button
            type="button"
            className="btn btn-small"
            disabled={cancelling}
            onClick={() => {
              setCancelling(true);
              props.onCancel();
            }}
          >
            {cancelling ? '취소하는 중…' : '취소'}
          </button>
        </div>
      )}
      {lastResult && (
        <div className={'result-box ' + (lastResult.failed.length === 0 ? 'ok' : 'warn')} data-testid="export-result">
          <p className="export-summary">{resultSummary(lastResult)}</p>
          {lastResult.failed.slice(0, 3).map((f, i) => (
            <p key={i} className="export-failure">
              {f.channel}, {f.error}
            </p>
          ))}
          {ceilingLines.length > 0 && (
            <div className="export-ceilings" data-testid="export-ceilings">
              {ceilingLines.map((line, i) => (
                <p key={i}>{line}</p>
              ))}
            </div>
          )}
          {lastResult.renamed && lastResult.renamed.length > 0 && (
            <div className="export-renamed" data-testid="export-renamed">
              <p>{renamedSummary(lastResult.renamed.length)}</p>
              {lastResult.renamed.slice(0, 3).map((r, i) => (
                <p key={i} className="export-renamed-name" title={r.path}>
                  {r.name}
                </p>
              ))}
            </div>
          )}
          <button type="button" className="btn btn-small" onClick={() => openOutputFolder(lastResult.outDir)}>
            폴더 열기
          </button>
        </div>
      )}
      {openFailure && (
        <div className="result-box warn" data-testid="open-folder-error">
          {openFailure}
        </div>
      )}
      {lastError && (
        <div className="result-box warn" data-testid="export-error">
          {lastError}
        </div>
      )}
    </div>
  );
}
