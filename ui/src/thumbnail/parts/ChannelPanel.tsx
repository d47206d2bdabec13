import { useState } from 'react';
import { Modal } from '../../frame/Modal';
import { Tooltip } from '../../frame/Tooltip';
import { channelSpecText, type ChannelPreset } from '../model/presets';
import { ChannelDialog } from './ChannelDialog';
import './channels.css';

export interface ChannelPanelProps {
  channels: readonly ChannelPreset[];
  /** Every change, as the complete new list. */
  onChange: (next: ChannelPreset[]) => void;
}

type Editing = { channel: ChannelPreset | null } | null;

export function ChannelPanel({ channels, onChange }: ChannelPanelProps) {
  const [editing, setEditing] = useState<Editing>(null);
  const [deleting, setDeleting] = useState<ChannelPreset | null>(null);
  const lastOne = channels.length <= 1;

  const replace = (next: ChannelPreset) => onChange(channels.map((c) => (c.id === next.id ? next : c)));
  const confirmed = (next: ChannelPreset) => {
    if (channels.some((c) => c.id === next.id)) replace(next);
    else onChange([...channels, next]);
  };

  return (
    <div className="panel channel-panel">
      <div className="panel-head">
        <h2 className="panel-title">채널</h2>
        <div className="panel-actions">
          <button type="button" className="btn btn-small" onClick={() => setEditing({ channel: null })}>
            + 추가
          </button>
        </div>
      </div>
      <ul className="channel-rows">
        {channels.map((c) => (
          <li key={c.id} className="channel-row">
            <input type="checkbox" aria-label={c.name} checked={c.enabled} onChange={(e) => replace({ ...c, enabled: e.target.checked })} />
            <span className="channel-text">
              <span className="channel-name">{c.name}</span>
              <span className="channel-spec dim">{channelSpecText(c)}</span>
            </span>
            <span className="channel-tools">
              <Tooltip text="크기, 형식을 고칩니다.">
                <button type="button" className="btn-sm" aria-label={c.name + ' 수정'} onClick={() => setEditing({ channel: c })}>
                  ✎
                </button>
              </Tooltip>
              <Tooltip text={lastOne ? '마지막 채널은 지울 수 없습니다.' : '이 채널을 지웁니다.'}>
                <button type="button" className="btn-sm is-remove" aria-label={c.name + ' 삭제'} disabled={lastOne} onClick={() => setDeleting(c)}>
                  ✕
                </button>
              </Tooltip>
            </span>
          </li>
        ))}
      </ul>
      {editing && <ChannelDialog channel={editing.channel} onConfirm={confirmed} onClose={() => setEditing(null)} />}
      {deleting && (
        <Modal
          title="채널 삭제"
          onClose={() => setDeleting(null)}
          footer={
            <>
              <button type="button" className="btn btn-ghost" onClick={() => setDeleting(null)}>
                취소
              </button>
              <button
                type="button"
                className="btn btn-danger"
                onClick={() => {
                  onChange(channels.filter((c) => c.id !== deleting.id));
                  setDeleting(null);
                }}
              >
                삭제
              </button>
            </>
          }
        >
          <p className="modal-question">
            <b>{deleting.name}</b> 채널을 지울까요?
          </p>
          <p className="dim">이 채널로는 더 이상 저장되지 않습니다.</p>
        </Modal>
      )}
    </div>
  );
}
