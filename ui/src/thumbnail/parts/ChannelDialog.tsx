import { useState, type KeyboardEvent } from 'react';
import { Modal } from '../../frame/Modal';
import { cls } from '../../frame/cls';
import { CEILING_CHOICES } from '../model/ceiling';
import { channelForm, channelFromForm, digitsOnly, isChannelFormValid, newChannelForm, type ChannelForm, type ChannelPreset } from '../model/presets';

export interface ChannelDialogProps {
  /** The channel to edit, or null for a new one. */
  channel: ChannelPreset | null;
  onConfirm: (channel: ChannelPreset) => void;
  onClose: () => void;
}

export function ChannelDialog({ channel, onConfirm, onClose }: ChannelDialogProps) {
  const [form, setForm] = useState<ChannelForm>(() => (channel ? channelForm(channel) : newChannelForm()));
  const valid = isChannelFormValid(form);
  const set = (patch: Partial<ChannelForm>) => setForm((f) => ({ ...f, ...patch }));
  const confirm = () => {
    if (!valid) return;
    onConfirm(channelFromForm(form));
    onClose();
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    confirm();
  };

  return (
    <Modal
      title={channel ? '채널 수정' : '채널 추가'}
      onClose={onClose}
      footer={
        <>
          <button type="button" className="btn btn-ghost" onClick={onClose}>
            취소
          </button>
          <button type="button" className="btn btn-primary" disabled={!valid} onClick={confirm}>
            {channel ? '저장' : '추가'}
          </button>
        </>
      }
    >
      <div className="channel-form" onKeyDown={onKeyDown}>
        <label className="channel-form-row">
          <span className="channel-form-label">채널 이름</span>
          <input className="field" autoFocus value={form.name} onChange={(e) => set({ name: e.target.value })} />
        </label>
        <div className="channel-form-row">
          <span className="channel-form-label">크기 (px)</span>
          <span className="channel-form-size">
            <input className="field" inputMode="numeric" placeholder="가로" aria-label="가로" value={form.width} onChange={(e) => set({ width: digitsOnly(e.target.value) })} />
            <span>×</span>
            <input className="field" inputMode="numeric" placeholder="세로" aria-label="세로" value={form.height} onChange={(e) => set({ height: digitsOnly(e.target.value) })} />
          </span>
        </div>
        <div className="channel-form-row">
          <span className="channel-form-label">저장 형식</span>
          <span className="channel-form-format">
            {(['png', 'jpg'] as const).map((f) => (
              <button key={f} type="button" className={cls('chip', form.format === f && 'is-on')} aria-pressed={form.format === f} onClick={() => set({ format: f })}>
                {f.toUpperCase()}
              </button>
            ))}
            {form.format === 'jpg' && (
              <label className="channel-form-quality">
                <span>품질</span>
                <input className="field" inputMode="numeric" placeholder="100" value={form.quality} onChange={(e) => set({ quality: digitsOnly(e.target.value) })} />
              </label>
            )}
          </span>
        </div>
        <div className="channel-form-row">
          <span className="channel-form-label">최대 용량</span>
          <span className="channel-form-format channel-form-ceiling" role="group" aria-label="최대 용량">
            {CEILING_CHOICES.map((c) => (
              <button
                key={c.choice}
                type="button"
                className={cls('chip', form.ceiling === c.choice && 'is-on')}
                aria-pressed={form.ceiling === c.choice}
                onClick={() => set({ ceiling: c.choice })}
              >
                {c.label}
              </button>
            ))}
            {form.ceiling === 'custom' && (
              <label className="channel-form-quality">
                <input
                  className="field"
                  inputMode="numeric"
                  placeholder="500"
                  aria-label="최대 용량 (KB)"
                  value={form.ceilingKb}
                  onChange={(e) => set({ ceilingKb: digitsOnly(e.target.value) })}
                />
                <span>KB</span>
              </label>
            )}
          </span>
        </div>
      </div>
    </Modal>
  );
}
